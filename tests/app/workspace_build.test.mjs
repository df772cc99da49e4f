// Building a manuscript from the workspace in the real window, with the installed TeX Live: the build log speaks
// of the final pass only and tells a warning from the error after it, says first what the build did of its own
// accord, leads from BibTeX's warning to its line in the database and shows BibTeX's own error, and says how a
// killed pass ended; saving a chapter rebuilds the PDF in the background; a click on Compile right after typing builds
// what was typed.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { appWindow, pdflatexProcesses } from './run.mjs'
import { clickAt, pageOrigin, screenPoint } from './support/pointer.mjs'
import { openProject as showProject, seedProject } from './support/project.mjs'
import { save, typeAtLine } from './support/typing.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const COMPILE_TIMEOUT_MS = 120000

// Every tab opened stays in the page, hidden: only the shown one counts. The compile controls sit above them.
const shown = '.keep-alive:not([hidden])'
const buttonByText = (text) =>
  `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`
const pdfPage = `document.querySelector('${shown} [aria-label="Compiled PDF"] [data-testid="pdf-page-1"]')`

// A new project with these files, open in its workspace with its main file's text in the editor.
async function openProject(app, name, files) {
  const root = await seedProject(app, Object.entries(files).map(([relPath, content]) => ({ relPath, content })), name)
  await showProject(app, root)
  await app.waitFor(`document.querySelector('${shown} .cm-content[aria-label="Edit main.tex"]')`, { what: `${name}'s main file in the workspace` })
  return root
}

// The button is there before the workspace knows what to compile, and does nothing until then.
async function clickCompile(app) {
  await app.waitFor(`${buttonByText('Compile')}?.disabled === false`, { what: 'the compile button ready' })
  await app.execute(`${buttonByText('Compile')}.click()`)
}

async function compile(app) {
  await clickCompile(app)
  await app.waitFor(`${pdfPage}?.querySelector('canvas')?.width > 0 && ${buttonByText('Compile')}`, {
    what: 'the compiled PDF drawn',
    timeoutMs: COMPILE_TIMEOUT_MS,
  })
}

// The text of the one PDF the builds of this project left.
function builtPdfText(app) {
  const builds = join(app.dataFolder, 'latex-builds')
  const pdfs = readdirSync(builds)
    .map((folder) => join(builds, folder, 'main.pdf'))
    .filter((pdf) => existsSync(pdf))
  return pdfs.map((pdf) => execFileSync('pdftotext', ['-enc', 'UTF-8', pdf, '-']).toString()).join('\n')
}

// The rows of the compile log, opened from the status line's warnings.
async function openLogRows(app) {
  const warnings = `document.querySelector('.compile-status--warning')`
  await app.waitFor(warnings, { what: 'the warnings in the status line', timeoutMs: COMPILE_TIMEOUT_MS })
  await app.execute(`${warnings}.click()`)
  await app.waitFor(`document.querySelector('${shown} .compile-log__row')`, { what: 'the compile log' })
}
const logRows = `[...document.querySelectorAll('${shown} .compile-log__row')].map((row) => row.querySelector('.compile-log__message').textContent)`

// A failed build: its error in the status line, then the log opened from there.
async function openFailedLog(app) {
  const viewLog = `document.querySelector('.compile-status--error .compile-status__link')`
  await app.waitFor(viewLog, { what: 'the failed build in the status line', timeoutMs: COMPILE_TIMEOUT_MS })
  await app.execute(`${viewLog}.click()`)
  await app.waitFor(`document.querySelector('${shown} .compile-log')`, { what: 'the compile log' })
}
const logBody = `document.querySelector('${shown} .compile-log__body')?.textContent ?? ''`

export const tests = [
  {
    name: 'a compile whose final pass is clean shows no warning, though its first pass left a citation undefined',
    async run(app) {
      const main = '\\documentclass{article}\n\\begin{document}\nAs shown by \\cite{alpha}.\n' +
        '\\begin{thebibliography}{9}\n\\bibitem{alpha} A. Author. Counting smiles. 2020.\n\\end{thebibliography}\n\\end{document}\n'
      await openProject(app, 'Clean Final Pass', { 'main.tex': main })
      await compile(app)
      await app.waitFor(`${pdfPage}?.textContent.includes('As shown by [1].')`, { what: 'the citation resolved in the PDF' })
      const status = await app.execute(`return document.querySelector('.compile-toolbar')?.textContent ?? ''`)
      const flagged = `document.querySelector('.compile-status--warning, .compile-status--error')`
      assert.equal(await app.execute(`return Boolean(${flagged})`), false, status)
      console.log(`     screenshot: ${await app.screenshot('clean-final-pass')}`)
    },
  },
  {
    name: 'saving a chapter rebuilds the PDF in the background, and the PDF holds the new text',
    async run(app) {
      const root = await openProject(app, 'Two Chapters', {
        'main.tex': '\\documentclass{article}\n\\begin{document}\n\\input{chapters/one}\n\\input{chapters/two}\n\\end{document}\n',
        'chapters/one.tex': '\\section{One}\nQuokkas smile at dawn.\n',
        'chapters/two.tex': '\\section{Two}\nWallabies hop at noon.\n',
      })
      await compile(app)
      await app.waitFor(`${pdfPage}?.textContent.includes('Wallabies hop at noon.')`, { what: 'the second chapter in the PDF' })

      // Typed into the second chapter in the continuous view, then saved with Ctrl+S.
      const chapter = `${shown} .cm-content[aria-label="Edit chapters/two.tex"]`
      await app.waitForSelector(chapter)
      await app.execute(`const line = [...document.querySelectorAll(${JSON.stringify(chapter + ' .cm-line')})]
        .find((l) => l.textContent === 'Wallabies hop at noon.')
      const range = document.createRange(); range.setStart(line.firstChild, 0); range.collapse(true)
      getSelection().removeAllRanges(); getSelection().addRange(range); line.closest('.cm-content').focus()`)
      const id = await app.find(chapter)
      await app.driver.request('POST', `${app.session}/element/${id}/value`, { text: 'Kangaroos box at dusk. \uE009s\uE009' })
      const saved = () => readFileSync(join(root, 'chapters/two.tex'), 'utf8')
      for (let waited = 0; !saved().includes('Kangaroos box at dusk.'); waited += 100) {
        assert.ok(waited < 15000, `the chapter was not saved: ${saved()}`)
        await new Promise((done) => setTimeout(done, 100))
      }
      await app.waitFor(`${pdfPage}?.textContent.includes('Kangaroos box at dusk.')`, {
        what: 'the rebuilt PDF on show',
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      assert.match(builtPdfText(app), /Kangaroos box at dusk\./)
      console.log(`     screenshot: ${await app.screenshot('chapter-rebuilt')}`)
    },
  },
  {
    name: 'Compile after another program changed a chapter builds the change, though a build in the background came first',
    async run(app) {
      const root = await openProject(app, 'Changed Elsewhere', {
        'main.tex': '\\documentclass{article}\n\\begin{document}\n\\input{chapters/one}\n\\input{chapters/two}\n\\end{document}\n',
        'chapters/one.tex': '\\section{One}\nQuokkas smile at dawn.\n',
        'chapters/two.tex': '\\section{Two}\nWallabies hop at noon.\n',
      })
      await compile(app)
      const chapter = `document.querySelector('${shown} .cm-content[aria-label="Edit chapters/two.tex"]')?.cmTile?.root?.view`
      await typeAtLine(app, chapter, 2, 'Kangaroos box. ')
      await save(app)
      await app.waitFor(`${pdfPage}?.textContent.includes('Kangaroos box.')`, { what: 'the background build on show', timeoutMs: COMPILE_TIMEOUT_MS })

      // Another program (a second editor, a pull) rewrites the first chapter; the workspace shows the new text.
      writeFileSync(join(root, 'chapters/one.tex'), '\\section{One}\nEchidnas dig at night.\n')
      await app.waitFor(`document.querySelector('${shown} .cm-content[aria-label="Edit chapters/one.tex"]')?.textContent.includes('Echidnas')`, { what: 'the outside change in the editor' })
      await clickAt(app, buttonByText('Compile'))
      await app.waitFor(`${pdfPage}?.textContent.includes('Echidnas dig at night.')`, { what: 'the outside change in the PDF', timeoutMs: COMPILE_TIMEOUT_MS })
      assert.match(builtPdfText(app), /Echidnas dig at night\./)
    },
  },
  {
    name: 'a failed build whose error follows a warning of exactly 79 characters shows that error, and its jump opens its line',
    async run(app) {
      // TeX's own log: the warning fills the 79 columns TeX breaks lines at, then the error.
      const main = '\\documentclass{article}\n\\begin{document}\nSee \\ref{fifteen-letters}.\n\\badmacro\n\\end{document}\n'
      await openProject(app, 'Wrapped Warning', { 'main.tex': main })
      await clickCompile(app)
      const issue = `document.querySelector('.compile-status__issue')`
      await app.waitFor(`${issue}?.textContent === 'main.tex:4 Undefined control sequence.'`, {
        what: 'the error in the status line',
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      console.log(`     screenshot: ${await app.screenshot('error-after-79-column-warning')}`)
      await app.execute(`${issue}.click()`)
      const editor = `document.querySelector('${shown} .cm-content[aria-label="Edit main.tex"]')`
      await app.waitFor(`document.activeElement === ${editor}`, { what: 'main.tex at the error' })
      const line = await app.execute(`const node = document.getSelection().anchorNode
        const element = node?.nodeType === 1 ? node : node?.parentElement
        return element?.closest('.cm-line')?.textContent ?? ''`)
      assert.equal(line, '\\badmacro')
    },
  },
  {
    name: 'the log says first that a project latexmkrc was not run and that references stayed undefined',
    async run(app) {
      await openProject(app, 'Configured Project', {
        'main.tex': '\\documentclass{article}\n\\begin{document}\nSee \\ref{nowhere}.\n\\end{document}\n',
        '.latexmkrc': '$pdf_mode = 1;\n',
      })
      await compile(app)
      await openLogRows(app)
      const rows = await app.execute(`return ${logRows}`)
      assert.match(rows[0], /^The project's \.latexmkrc was not run: latexmk is left out where a project configures it/)
      assert.equal(rows[1], 'The document has not settled: TeX\'s last pass still says "LaTeX Warning: There were undefined references."')
      console.log(`     screenshot: ${await app.screenshot('build-notes-first')}`)
    },
  },
  {
    name: "a BibTeX warning about an entry jumps to the entry's line, in a tab of the database's own",
    async run(app) {
      await openProject(app, 'Warned Database', {
        'main.tex': '\\documentclass{article}\n\\begin{document}\nAs \\cite{alpha} found.\n\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n',
        'refs.bib': '% Sources\n\n@article{alpha, title={Smiles}, title={Again},\n  author={Ann Author}, journal={J}, year={2000}}\n',
      })
      await compile(app)
      await openLogRows(app)
      const row = `[...document.querySelectorAll('${shown} .compile-log__row')].find((row) => row.textContent.includes("I'm ignoring alpha's extra"))`
      await app.waitFor(row, { what: "BibTeX's warning in the log" })
      const jump = `[...${row}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Jump to source')`
      assert.ok(await app.execute(`return Boolean(${jump})`), 'no Jump to source on the warning')
      await app.execute(`${jump}.click()`)
      const database = `document.querySelector('${shown} .cm-content[aria-label="Edit refs.bib"]')`
      await app.waitFor(`document.activeElement === ${database}`, { what: 'refs.bib at the entry' })
      const line = await app.execute(`const node = document.getSelection().anchorNode
        const element = node?.nodeType === 1 ? node : node?.parentElement
        return element?.closest('.cm-line')?.textContent ?? ''`)
      assert.equal(line, '@article{alpha, title={Smiles}, title={Again},')
      console.log(`     screenshot: ${await app.screenshot('bibtex-warning-jump')}`)
    },
  },
  {
    name: 'keys biber finds in no database are named first, and every row about them leads to the database',
    async run(app) {
      await openProject(app, 'Biber Database', {
        'main.tex': '\\documentclass{article}\n\\usepackage[backend=biber]{biblatex}\n\\addbibresource{bib/refs.bib}\n' +
          '\\begin{document}\nAs \\cite{alpha} and \\cite{gamma} found.\n\\printbibliography\n\\end{document}\n',
        'bib/refs.bib': '% Sources\n@article{alpha, title={Smiles}, author={Ann Author}, journal={J}, year={2000}}\n',
      })
      await compile(app)
      await openLogRows(app)
      const rows = await app.execute(`return ${logRows}`)
      assert.equal(rows[0], 'Missing BibTeX entries: gamma.')
      // No row sends the writer to a database the project does not have.
      const places = await app.execute(`return [...document.querySelectorAll('${shown} .compile-log__row')].map((row) => row.querySelector('.compile-log__place')?.textContent ?? '')`)
      assert.ok(!places.some((place) => place.includes('references.bib')), places.join('\n'))
      const jump = `[...document.querySelectorAll('${shown} .compile-log__row')].find((row) => row.textContent.includes('could not be found'))?.querySelector('button[title^="Jump to"]')`
      await clickAt(app, jump, { what: "the jump of biblatex's row about the missing entry" })
      const database = `document.querySelector('${shown} .cm-content[aria-label="Edit bib/refs.bib"]')`
      await app.waitFor(`document.activeElement === ${database}`, { what: 'bib/refs.bib opened from the row' })
      console.log(`     screenshot: ${await app.screenshot('biber-missing-entry')}`)
    },
  },
  {
    name: "a database beside the project's folder is found, and one BibTeX cannot open is the failed build's row",
    async run(app) {
      const cited = (database) =>
        `\\documentclass{article}\n\\begin{document}\nAs \\cite{alpha} found.\n\\bibliographystyle{plain}\n\\bibliography{${database}}\n\\end{document}\n`
      const root = await openProject(app, 'Shared Sources', { 'main.tex': cited('../shared/sources') })
      await clickCompile(app)
      await openFailedLog(app)
      const rows = await app.execute(`return ${logRows}`)
      assert.equal(rows[0], "BibTeX: I couldn't open database file ../shared/sources.bib")
      assert.ok(!rows.some((row) => row.startsWith('Missing BibTeX entries')), rows.join('\n'))
      console.log(`     screenshot: ${await app.screenshot('bibtex-database-not-opened')}`)

      const shared = join(dirname(root), 'shared', 'sources.bib')
      mkdirSync(dirname(shared), { recursive: true })
      writeFileSync(shared, '@article{alpha, title={Smiles}, author={Ann Author}, journal={J}, year={2000}}\n')
      await clickCompile(app)
      await app.waitFor(`${pdfPage}?.textContent.includes('As [1] found.')`, {
        what: 'the citation resolved from the shared database',
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      assert.match(builtPdfText(app), /Ann Author\. Smiles\./)
    },
  },
  {
    name: 'a build whose pdflatex is killed says how the pass ended, and never that the compile was clean',
    async run(app) {
      const looping = '\\documentclass{article}\n\\begin{document}\nAround \\def\\again{\\again}\\again\n\\end{document}\n'
      await openProject(app, 'Killed Pass', { 'main.tex': looping })
      await clickCompile(app)
      let running = []
      for (const deadline = Date.now() + COMPILE_TIMEOUT_MS; !(running = pdflatexProcesses(app.env.HOME)).length; ) {
        assert.ok(Date.now() < deadline, 'pdflatex running the build')
        await new Promise((done) => setTimeout(done, 100))
      }
      for (const pid of running) process.kill(pid, 'SIGKILL')
      await openFailedLog(app)
      const rows = await app.execute(`return ${logRows}`)
      assert.equal(rows[0], 'pdflatex was ended by signal 9 (Killed) before it finished.')
      assert.doesNotMatch(await app.execute(`return ${logBody}`), /the compile was clean/)
      console.log(`     screenshot: ${await app.screenshot('killed-pass')}`)
    },
  },
  {
    name: "a rebuilt PDF's page 1 comes at the zoom the writer chose, with the new page on it",
    async run(app) {
      const root = await openProject(app, 'Zoomed Rebuild', {
        'main.tex': '\\documentclass{article}\n\\begin{document}\nQuokkas rest.\n\\end{document}\n',
      })
      await compile(app)
      const canvas = `${pdfPage}?.querySelector('canvas')`
      const fitted = await app.execute(`return ${canvas}.width`)
      await app.execute(`document.querySelector('${shown} [aria-label="Zoom in"]').click()`)
      await app.waitFor(`${canvas}?.width > ${fitted}`, { what: 'page 1 drawn zoomed in' })
      const zoomed = await app.execute(`return ${canvas}.width`)

      // A black block where the first page had white: the new page, not the old one stretched.
      writeFileSync(
        join(root, 'main.tex'),
        '\\documentclass{article}\n\\begin{document}\n\\noindent\\rule{\\textwidth}{9cm}\n\nWombats dig.\n\\end{document}\n',
      )
      await app.waitFor(`document.querySelector('${shown} .cm-content[aria-label="Edit main.tex"]')?.textContent.includes('Wombats dig.')`, {
        what: 'the new text in the editor',
      })
      await clickCompile(app)
      await app.waitFor(`${pdfPage}?.textContent.includes('Wombats dig.')`, {
        what: 'the rebuilt page 1',
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      const drawn = await app.execute(`const c = ${canvas}
        const [r, g, b] = c.getContext('2d').getImageData(Math.floor(c.width / 2), Math.floor(c.height * 0.3), 1, 1).data
        return { width: c.width, dark: r + g + b < 100 }`)
      assert.deepEqual(drawn, { width: zoomed, dark: true })
      console.log(`     screenshot: ${await app.screenshot('zoomed-rebuild')}`)
    },
  },
  {
    name: 'Compile clicked right after a burst of typing builds the whole burst, and leaves nothing unsaved',
    async run(app) {
      const root = await openProject(app, 'Typed Then Built', {
        'main.tex': '\\documentclass{article}\n\\begin{document}\nQuokkas smile.\n\\end{document}\n',
      })
      const line = `[...document.querySelectorAll('${shown} .cm-line')].find((l) => l.textContent.startsWith('Quokkas smile.'))`
      await app.waitFor(`${line} && ${buttonByText('Compile')}?.disabled === false`, { what: 'the manuscript and its compile button' })
      const origin = await pageOrigin(app)
      const [x, y] = await screenPoint(app, origin, line)
      const [cx, cy] = await screenPoint(app, origin, buttonByText('Compile'))
      // The click goes to the page ahead of the keys still waiting in the web view.
      execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'mousemove', '--sync', String(x), String(y), 'click', '1',
        'key', 'End', 'type', '--delay', '15', '--args', '1', ' They wave at the camera.', 'mousemove', String(cx), String(cy), 'click', '1'])
      await app.waitFor(`${pdfPage}?.textContent.includes('Quokkas smile.') && ${buttonByText('Compile')}`, {
        what: 'the compiled PDF',
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      assert.equal(readFileSync(join(root, 'main.tex'), 'utf8').split('\n')[2], 'Quokkas smile. They wave at the camera.')
      assert.match(await app.execute(`return ${pdfPage}.textContent`), /They wave at the camera\./)
      assert.equal(await app.execute(`return document.querySelector('${shown}').textContent.includes('Unsaved changes')`), false)
    },
  },
]
