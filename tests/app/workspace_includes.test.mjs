// A thesis's main file in the continuous view, in the real window, with chapters of KOMA-Script's own guide as
// TeX Live ships it: the include lines stay on show and take editing (an include uncommented splices its chapter
// in and keeps the caret where the writer types, for Ctrl+S too), a chapter opens in a tab of its own from Files,
// and a search hit on an include line selects that line. Keys typed under an include line leave it whole, and keys
// typed into a chapter written with CR LF line ends land where they were typed. A chapter whose include line goes
// leaves the view with it, unsaved, and comes back with the line typed again. Include lines another program writes
// above the caret leave the caret, and the keys typed next, where they were.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { pressKeys, typeKeys } from './run.mjs'
import { pageOrigin } from './support/pointer.mjs'
import { call, openProject, seedProject } from './support/project.mjs'
import { thesis } from './support/thesis.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const GUIDE = '/usr/share/texlive/texmf-dist/source/latex/koma-script/doc'
const CHAPTERS = ['introduction-en', 'preface-en', 'scrdate-en']
const MAIN = [
  '\\documentclass{scrbook}',
  '\\begin{document}',
  '\\include{chapters/introduction-en}',
  '%\\include{chapters/preface-en}',
  '\\include{chapters/scrdate-en}',
  '\\end{document}',
  '',
].join('\n')
const shown = '.keep-alive:not([hidden])'
const dividers = `return [...document.querySelectorAll('${shown} .wq-concat-divider')].map((d) => d.textContent)`
const caretLine = `const node = document.getSelection().anchorNode
  const element = node?.nodeType === 1 ? node : node?.parentElement
  return element?.closest('.cm-line')?.textContent ?? ''`

const lineReading = (text) =>
  `[...document.querySelectorAll('${shown} .wq-concat .cm-line')].find((l) => l.textContent === ${JSON.stringify(text)})`

// Puts the caret at the start of the line of the continuous view reading `text`, in its editor, focused; the view
// is scrolled down, as a reader would, until the line shows.
const caretOnLine = async (app, text) => {
  await app.waitFor(`${lineReading(text)} || void document.querySelector('${shown} .wq-concat').scrollBy(0, 300)`, {
    what: `the line ${text}`,
  })
  await app.execute(`const line = [...document.querySelectorAll('${shown} .wq-concat .cm-line')].find((l) => l.textContent === arguments[0])
    const range = document.createRange(); range.setStart(line.firstChild, 0); range.collapse(true)
    getSelection().removeAllRanges(); getSelection().addRange(range); line.closest('.cm-content').focus()
    line.closest('.cm-content').setAttribute('data-test-typing', '')`, text)
}

// Ctrl+S with real keys, then the file once it differs from `was`.
const savedOver = async (app, file, was) => {
  pressKeys(app, 'ctrl+s')
  for (const deadline = Date.now() + 60000; readFileSync(file, 'utf8') === was && Date.now() < deadline;)
    await new Promise((done) => setTimeout(done, 100))
  return readFileSync(file, 'utf8')
}

// A real click in the middle of the line of the continuous view reading `text`, `x` pixels into it.
const clickLine = async (app, text, x = 30) => {
  await app.waitFor(lineReading(text), { what: `the line ${text}` })
  const box = await app.execute(`const box = ${lineReading(text)}.getBoundingClientRect(); return { left: box.left, top: box.top, bottom: box.bottom }`)
  const origin = await pageOrigin(app)
  execFileSync('xdotool', ['mousemove', '--sync', String(Math.round(origin.x + box.left + x)), String(Math.round(origin.y + (box.top + box.bottom) / 2)), 'click', '1'])
}

export const tests = [
  {
    name: "a thesis's include lines stay editable in the continuous view, and its chapters open in tabs of their own",
    async run(app) {
      const files = [{ relPath: 'main.tex', content: MAIN }]
      for (const name of CHAPTERS)
        files.push({ relPath: `chapters/${name}.tex`, content: readFileSync(join(GUIDE, `${name}.tex`), 'latin1') })
      const root = await seedProject(app, files, 'Guide Thesis')
      await openProject(app, root)
      await app.waitFor(`[...document.querySelectorAll('${shown} .wq-concat-divider')].some((d) => d.textContent === 'scrdate-en.tex')`, { what: 'the chapters in the view' })
      assert.deepEqual(await app.execute(dividers), ['main.tex', 'introduction-en.tex', 'main.tex', 'scrdate-en.tex', 'main.tex'])
      await app.waitFor(lineReading('\\include{chapters/introduction-en}'), { what: 'the include line above its chapter' })

      // Uncommented where it stands: the chapter comes in below the line, and the keys that follow stay there.
      await caretOnLine(app, '%\\include{chapters/preface-en}')
      await app.type('[data-test-typing]', '\uE017')
      await app.waitFor(`[...document.querySelectorAll('${shown} .wq-concat-divider')].some((d) => d.textContent === 'preface-en.tex')`, { what: 'the chapter spliced in' })
      const typing = await app.execute('return document.activeElement?.getAttribute("aria-label")')
      assert.equal(typing, 'Edit main.tex')
      await app.driver.request('POST', `${app.session}/actions`, {
        actions: [{
          type: 'key',
          id: 'keys',
          actions: [
            ...[...'\uE010 % back'].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]),
            { type: 'keyDown', value: '\uE009' }, // Ctrl+S, the control key held.
            { type: 'keyDown', value: 's' },
            { type: 'keyUp', value: 's' },
            { type: 'keyUp', value: '\uE009' },
          ],
        }],
      })
      await app.driver.request('DELETE', `${app.session}/actions`)
      for (let waited = 0; !readFileSync(join(root, 'main.tex'), 'utf8').includes('{chapters/preface-en} % back'); waited += 100) {
        assert.ok(waited < 10000, `main.tex was not saved: ${readFileSync(join(root, 'main.tex'), 'utf8')}`)
        await new Promise((done) => setTimeout(done, 100))
      }
      assert.equal(await app.execute(caretLine), '\\include{chapters/preface-en} % back')
      console.log(`     screenshot: ${await app.screenshot('include-uncommented')}`)

      // A chapter in a tab of its own, from Files.
      await app.execute(`[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes('Files')).click()`)
      const row = (name) => `[...document.querySelectorAll('${shown} .explorer__row')].find((r) => r.textContent.trim() === ${JSON.stringify(name)})`
      await app.waitFor(row('chapters'), { what: 'the chapters folder' })
      await app.execute(`${row('chapters')}.click()`)
      await app.waitFor(row('scrdate-en.tex'), { what: 'the chapter in Files' })
      await app.doubleClick(await app.execute(`return ${row('scrdate-en.tex')}`))
      await app.waitForSelector(`${shown} .workspace-editor__text .cm-content[aria-label="Edit chapters/scrdate-en.tex"]`)
      assert.equal(await app.execute(`return document.querySelector('${shown} .wq-concat') === null`), true)
      console.log(`     screenshot: ${await app.screenshot('chapter-in-its-own-tab')}`)

      // Back in the whole manuscript, a search hit on an include line selects that line.
      await app.execute(`[...document.querySelectorAll('${shown} [role="tab"]')].find((t) => t.textContent.includes('main.tex')).click()`)
      await app.waitForSelector(`${shown} .wq-concat`)
      await app.execute(`[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes('Search')).click()`)
      await app.type(`${shown} input[aria-label="Search project"]`, 'chapters/scrdate-en')
      const hit = `document.querySelector('${shown} .search-panel__match[title="Line 5"]')`
      await app.waitFor(hit, { what: 'the hit on the include line' })
      await app.execute(`${hit}.click()`)
      await app.waitFor(`getSelection().toString() === 'chapters/scrdate-en'`, { what: 'the match selected' })
      assert.equal(await app.execute(caretLine), '\\include{chapters/scrdate-en}')
      assert.equal((await call(app, 'project_read', { root, relPath: 'main.tex' })).split('\n')[3], '\\include{chapters/preface-en} % back')
    },
  },
  {
    name: 'a click and keys under an include line leave every include line whole, a new line typed there its own',
    async run(app) {
      const files = thesis()
      const root = await seedProject(app, files, 'Thesis')
      await openProject(app, root)
      const include = lineReading('\\include{chapters/introduction}')
      await app.waitFor(include, { what: 'the include line' })
      const box = await app.execute(`const box = ${include}.getBoundingClientRect(); return { left: box.left, top: box.top, bottom: box.bottom }`)
      const origin = await pageOrigin(app)
      const click = (x, y) => execFileSync('xdotool', ['mousemove', '--sync', String(Math.round(origin.x + x)), String(Math.round(origin.y + y)), 'click', '1'])
      // Half a line under the include line: the chapter's divider, not a line of the main file that runs into the next.
      click(box.left + 30, box.bottom + 12)
      await app.execute(`window.__lastKeyUp = ''; addEventListener('keyup', (event) => (window.__lastKeyUp = event.key), true)`)
      typeKeys(app, 'Hello')
      // The page takes keys and clicks by different roads: the keys are in before the next click.
      await app.waitFor(`window.__lastKeyUp === 'o'`, { what: 'the keys typed' })
      // At the include line's end, a new line and a word.
      click(box.left + 500, (box.top + box.bottom) / 2)
      pressKeys(app, 'End', 'Return')
      typeKeys(app, 'World')
      pressKeys(app, 'ctrl+s')
      const main = join(root, 'main.tex')
      const original = files.find((file) => file.relPath === 'main.tex').content
      for (const deadline = Date.now() + 60000; !readFileSync(main, 'utf8').includes('World') && Date.now() < deadline;)
        await new Promise((done) => setTimeout(done, 100))
      assert.equal(readFileSync(main, 'utf8'), original.replace('\\include{chapters/introduction}\n', '$&World\n'))
      // The new line shows once, where the file has it: below the chapter, above the next include line, with the caret.
      assert.deepEqual(await app.execute(`const line = getSelection().anchorNode?.parentElement?.closest('.cm-line')
        return [line?.textContent, line?.nextElementSibling?.textContent, ${include}.nextElementSibling]`), ['World', '\\include{chapters/definitions}', null])
      await app.waitFor(`[...document.querySelectorAll('${shown} .wq-concat-divider')].some((d) => d.textContent === 'definitions.tex')`, { what: 'the next chapter still in the view' })
      console.log(`     screenshot: ${await app.screenshot('typed-under-include')}`)
    },
  },
  {
    name: 'keys typed into a chapter of CR LF line ends land where they were typed, and it keeps its line ends',
    async run(app) {
      const crlf = (lines) => lines.join('\r\n') + '\r\n'
      const chapter = ['\\chapter{Wombats}', 'Wombats dig burrows.', 'They sleep by day.', 'Their droppings are cubes.']
      const root = await seedProject(app, [
        { relPath: 'main.tex', content: crlf(['\\documentclass{report}', '\\begin{document}', '\\include{wombats}', '\\end{document}']) },
        { relPath: 'wombats.tex', content: crlf(chapter) },
      ], 'Windows Thesis')
      await openProject(app, root)
      const line = lineReading('Their droppings are cubes.')
      await app.waitFor(line, { what: 'the chapter' })
      const box = await app.execute(`const box = ${line}.getBoundingClientRect(); return { left: box.left, top: box.top, bottom: box.bottom }`)
      const origin = await pageOrigin(app)
      execFileSync('xdotool', ['mousemove', '--sync', String(Math.round(origin.x + box.left + 1)), String(Math.round(origin.y + (box.top + box.bottom) / 2)), 'click', '1'])
      pressKeys(app, 'Home')
      typeKeys(app, 'Indeed, ')
      pressKeys(app, 'ctrl+s')
      const file = join(root, 'wombats.tex')
      for (const deadline = Date.now() + 60000; !readFileSync(file, 'utf8').includes('Indeed') && Date.now() < deadline;)
        await new Promise((done) => setTimeout(done, 100))
      assert.equal(readFileSync(file, 'utf8'), crlf([...chapter.slice(0, 3), 'Indeed, Their droppings are cubes.']))
      await app.waitFor(lineReading('Indeed, Their droppings are cubes.'), { what: 'the typing where it was typed' })
      assert.deepEqual(await app.execute(`return [...document.querySelectorAll('${shown} .wq-concat .cm-line')].map((l) => l.textContent)`), [
        '\\documentclass{report}', '\\begin{document}', '\\include{wombats}',
        ...chapter.slice(0, 3), 'Indeed, Their droppings are cubes.', '', '\\end{document}', '',
      ])
    },
  },
  {
    name: 'a chapter of CR LF line ends replaced whole by a paste saves at once, and keeps CR LF ends',
    async run(app) {
      const licence = (name) => readFileSync(`/usr/share/common-licenses/${name}`, 'utf8').trimEnd().split('\n')
      const alpha = ['\\chapter{Alpha}', ...licence('GPL-3'), ...licence('GPL-3')]
      const beta = ['\\chapter{Beta}', ...licence('GFDL-1.3'), ...licence('LGPL-2.1'), ...licence('MPL-2.0')]
      const root = await seedProject(app, [
        { relPath: 'main.tex', content: '\\documentclass{report}\n\\begin{document}\n\\include{beta}\n\\include{alpha}\n\\end{document}\n' },
        { relPath: 'alpha.tex', content: alpha.join('\r\n') + '\r\n' },
        { relPath: 'beta.tex', content: beta.join('\n') + '\n' },
      ], 'Pasted Chapter')
      await openProject(app, root)
      await caretOnLine(app, '\\chapter{Beta}')
      pressKeys(app, 'ctrl+a', 'ctrl+c')
      await caretOnLine(app, '\\chapter{Alpha}')
      pressKeys(app, 'ctrl+a', 'ctrl+v')
      await app.waitFor(`${lineReading('\\chapter{Beta}')} && !${lineReading('\\chapter{Alpha}')}`, { what: 'the chapter pasted over' })
      // Found the differences letter by letter without a bound: the page stood still for a minute and more.
      const file = join(root, 'alpha.tex')
      assert.equal(await savedOver(app, file, alpha.join('\r\n') + '\r\n'), beta.join('\r\n') + '\r\n')
    },
  },
  {
    name: 'an include line taken out comes back in its place with undo, goes again with redo, and typing after lands there',
    async run(app) {
      const main = ['\\documentclass{report}', '\\begin{document}', '\\include{a}', '\\include{b}', '\\include{c}', '\\end{document}', ''].join('\n')
      const chapter = (name) => ({ relPath: `${name}.tex`, content: `\\chapter{${name.toUpperCase()}}\nThe chapter ${name}.\n` })
      const root = await seedProject(app, [{ relPath: 'main.tex', content: main }, chapter('a'), chapter('b'), chapter('c')], 'Three Chapters')
      await openProject(app, root)
      await app.waitFor(`[...document.querySelectorAll('${shown} .wq-concat-divider')].some((d) => d.textContent === 'c.tex')`, { what: 'the chapters in the view' })
      await clickLine(app, '\\include{b}')
      pressKeys(app, 'End', 'shift+Home', 'BackSpace')
      const file = join(root, 'main.tex')
      const without = main.replace('\\include{b}', '')
      assert.equal(await savedOver(app, file, main), without)
      pressKeys(app, 'ctrl+z')
      assert.equal(await savedOver(app, file, without), main)
      pressKeys(app, 'ctrl+shift+z')
      assert.equal(await savedOver(app, file, main), without)
      pressKeys(app, 'ctrl+z')
      assert.equal(await savedOver(app, file, without), main)
      typeKeys(app, ' % back')
      assert.equal(await savedOver(app, file, main), main.replace('\\include{b}', '$& % back'))
      await app.waitFor(`[...document.querySelectorAll('${shown} .wq-concat-divider')].some((d) => d.textContent === 'b.tex')`, { what: 'the chapter back in the view' })
      assert.deepEqual(await app.execute(dividers), ['main.tex', 'a.tex', 'main.tex', 'b.tex', 'main.tex', 'c.tex', 'main.tex'])
    },
  },
  {
    name: "Enter at the end of an include line that ends its file makes one new line, shown once below the included file",
    async run(app) {
      const root = await seedProject(app, [
        { relPath: 'main.tex', content: '\\documentclass{report}\n\\begin{document}\n\\include{a}\n\\end{document}\n' },
        { relPath: 'a.tex', content: '\\chapter{A}\nAlpha.\n\\input{sub}\n' },
        { relPath: 'sub.tex', content: 'Sub text.\n' },
      ], 'Last Line')
      await openProject(app, root)
      await app.waitFor(`[...document.querySelectorAll('${shown} .wq-concat-divider')].some((d) => d.textContent === 'sub.tex')`, { what: 'the included file in the view' })
      // With the file unsaved already, as a writer has it.
      await clickLine(app, 'Alpha.', 1)
      pressKeys(app, 'End')
      typeKeys(app, ' Beta.')
      await clickLine(app, '\\input{sub}')
      pressKeys(app, 'End', 'Return')
      typeKeys(app, 'Omega')
      const file = join(root, 'a.tex')
      assert.equal(await savedOver(app, file, '\\chapter{A}\nAlpha.\n\\input{sub}\n'), '\\chapter{A}\nAlpha. Beta.\n\\input{sub}\nOmega\n')
      await app.waitFor(lineReading('Omega'), { what: 'the new line' })
      assert.deepEqual(await app.execute(`return [...document.querySelectorAll('${shown} .wq-concat .cm-line')].map((l) => l.textContent)`), [
        '\\documentclass{report}', '\\begin{document}', '\\include{a}', '\\chapter{A}', 'Alpha. Beta.', '\\input{sub}',
        'Sub text.', '', 'Omega', '', '\\end{document}', '',
      ])
      assert.equal(await app.execute(caretLine), 'Omega')
    },
  },
  {
    name: 'Ctrl+Z after Enter at the end of an include line that ends its file takes back the typing, then the new line',
    async run(app) {
      const main = '\\documentclass{report}\n\\begin{document}\n\\include{a}\n\\end{document}\n'
      const chapter = '\\chapter{A}\n\\input{sub}\n'
      const root = await seedProject(app, [
        { relPath: 'main.tex', content: main },
        { relPath: 'a.tex', content: chapter },
        { relPath: 'sub.tex', content: 'Sub text.\n' },
      ], 'Undone Line')
      await openProject(app, root)
      await clickLine(app, '\\input{sub}')
      pressKeys(app, 'End', 'Return')
      typeKeys(app, 'x')
      const file = join(root, 'a.tex')
      assert.equal(await savedOver(app, file, chapter), chapter + 'x\n')
      pressKeys(app, 'ctrl+z')
      assert.equal(await savedOver(app, file, chapter + 'x\n'), chapter + '\n')
      pressKeys(app, 'ctrl+shift+z')
      assert.equal(await savedOver(app, file, chapter + '\n'), chapter + 'x\n')
      pressKeys(app, 'ctrl+z')
      assert.equal(await savedOver(app, file, chapter + 'x\n'), chapter + '\n')
      // The new line was written into the file outside the history: it stayed.
      pressKeys(app, 'ctrl+z')
      assert.equal(await savedOver(app, file, chapter + '\n'), chapter)
      await app.waitFor(`[...document.querySelectorAll('${shown} .wq-concat .cm-line')].map((l) => l.textContent).join('|') === ${JSON.stringify(['\\documentclass{report}', '\\begin{document}', '\\include{a}', '\\chapter{A}', '\\input{sub}', 'Sub text.', '', '\\end{document}', ''].join('|'))}`, { what: 'the view without the new line' })
    },
  },
  {
    name: 'keys typed into a chapter of mixed line ends land where they were typed, and each line keeps its own end',
    async run(app) {
      const chapter = '\\chapter{Wombats}\r\nWombats dig burrows.\r\nThey sleep by day.\nTheir droppings are cubes.\n'
      const root = await seedProject(app, [
        { relPath: 'main.tex', content: '\\documentclass{report}\n\\begin{document}\n\\include{wombats}\n\\end{document}\n' },
        { relPath: 'wombats.tex', content: chapter },
      ], 'Mixed Thesis')
      await openProject(app, root)
      await clickLine(app, 'Their droppings are cubes.', 1)
      pressKeys(app, 'Home')
      typeKeys(app, 'Indeed, ')
      pressKeys(app, 'End', 'Return')
      typeKeys(app, 'Cubes stack.')
      await clickLine(app, 'Wombats dig burrows.')
      pressKeys(app, 'End')
      typeKeys(app, ' Deep.')
      await app.waitFor(lineReading('Wombats dig burrows. Deep.'), { what: 'the keys typed' })
      assert.equal(await savedOver(app, join(root, 'wombats.tex'), chapter),
        '\\chapter{Wombats}\r\nWombats dig burrows. Deep.\r\nThey sleep by day.\nIndeed, Their droppings are cubes.\nCubes stack.\n')
      assert.deepEqual(await app.execute(`return [...document.querySelectorAll('${shown} .wq-concat .cm-line')].map((l) => l.textContent)`), [
        '\\documentclass{report}', '\\begin{document}', '\\include{wombats}', '\\chapter{Wombats}', 'Wombats dig burrows. Deep.',
        'They sleep by day.', 'Indeed, Their droppings are cubes.', 'Cubes stack.', '', '\\end{document}', '',
      ])
    },
  },
  {
    name: 'keys at the end of an include line and Enter right after them, in an unsaved file, give a new line below the chapter',
    async run(app) {
      const main = '\\documentclass{report}\n\\begin{document}\n\\include{a}\n\\include{b}\n\\end{document}\n'
      const chapter = (name) => ({ relPath: `${name}.tex`, content: `\\chapter{${name.toUpperCase()}}\nThe chapter ${name}.\n` })
      const root = await seedProject(app, [{ relPath: 'main.tex', content: main }, chapter('a'), chapter('b')], 'Quick Keys')
      await openProject(app, root)
      await clickLine(app, '\\begin{document}', 1)
      pressKeys(app, 'End')
      typeKeys(app, ' % draft')
      await clickLine(app, '\\include{a}')
      pressKeys(app, 'End')
      typeKeys(app, ' % first')
      pressKeys(app, 'Return')
      typeKeys(app, 'New')
      assert.equal(await savedOver(app, join(root, 'main.tex'), main),
        main.replace('document}', '$& % draft').replace('\\include{a}\n', '\\include{a} % first\nNew\n'))
      await app.waitFor(lineReading('New'), { what: 'the new line' })
      assert.deepEqual(await app.execute(`return [...document.querySelectorAll('${shown} .wq-concat .cm-line')].map((l) => l.textContent)`), [
        '\\documentclass{report}', '\\begin{document} % draft', '\\include{a} % first', '\\chapter{A}', 'The chapter a.', '',
        'New', '\\include{b}', '\\chapter{B}', 'The chapter b.', '', '\\end{document}', '',
      ])
    },
  },
  {
    name: 'a chapter whose include line goes leaves the view: its search hit opens it alone, and a restore that deletes one says nothing of it',
    async run(app) {
      const main = '\\documentclass{report}\n\\begin{document}\n\\include{a}\n\\include{b}\n\\end{document}\n'
      const chapter = (name) => ({ relPath: `${name}.tex`, content: `\\chapter{${name.toUpperCase()}}\nThe chapter ${name}.\n` })
      const root = await seedProject(app, [{ relPath: 'main.tex', content: main }, chapter('a'), chapter('b')], 'Chapters Come and Go')
      await openProject(app, root)
      // The project's starting point, kept as it opens, holds two chapters.
      await app.waitFor(`document.querySelector('${shown} .wq-concat')`, { what: 'the manuscript' })
      for (const deadline = Date.now() + 60000; (await call(app, 'project_list_versions', { root })).length === 0; ) {
        assert.ok(Date.now() < deadline, 'no starting point in History')
        await new Promise((done) => setTimeout(done, 100))
      }
      // A third chapter, written by another program and included with the writer's keys.
      writeFileSync(join(root, 'c.tex'), '\\chapter{C}\nThe chapter c.\n')
      await clickLine(app, '\\include{b}')
      pressKeys(app, 'End', 'Return')
      typeKeys(app, '\\include{c}')
      await savedOver(app, join(root, 'main.tex'), main)
      await app.waitFor(`[...document.querySelectorAll('${shown} .wq-concat-divider')].some((d) => d.textContent === 'c.tex')`, { what: 'the third chapter in the view' })

      // b's include line taken out: a search hit in b opens b in a tab of its own, at the hit.
      await clickLine(app, '\\include{b}')
      pressKeys(app, 'End', 'shift+Home', 'BackSpace')
      await app.waitFor(`![...document.querySelectorAll('${shown} .wq-concat-divider')].some((d) => d.textContent === 'b.tex')`, { what: 'b gone from the view' })
      await app.execute(`[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label'), b.title].includes('Search')).click()`)
      await app.type(`${shown} input[aria-label="Search project"]`, 'The chapter b.')
      await app.waitForSelector(`${shown} .search-panel__match`)
      await app.click(`${shown} .search-panel__match`)
      const alone = `document.querySelector('${shown} .workspace-editor__text .cm-content[aria-label="Edit b.tex"]')`
      await app.waitFor(`${alone} && document.activeElement === ${alone}`, { what: 'b open at the hit in a tab of its own' }).catch(async (error) => {
        throw new Error(`${error.message}: ${await app.screenshot('hit-in-left-chapter')}`)
      })
      assert.equal(await app.execute(caretLine), 'The chapter b.')

      // The starting point, from before c: restoring it deletes c.tex, which the view no longer has anything to say about.
      await app.execute(`[...document.querySelectorAll('${shown} [role="tab"]')].find((t) => t.textContent.includes('main.tex'))?.click()`)
      await app.click('button[aria-label="Version history"]')
      const row = `[...document.querySelectorAll('[role="dialog"][aria-label="Version history"] [role="button"]')].find((r) => r.querySelector('.history-row__label')?.textContent === 'Starting point')`
      await app.waitFor(row, { what: 'the version in History' })
      await app.execute(`${row}.click()`)
      const restore = `[...document.querySelectorAll('${shown} button')].find((b) => b.textContent.trim() === 'Restore this version')`
      await app.waitFor(restore, { what: 'the version tab' })
      await app.execute(`${restore}.click()`)
      await app.waitFor(`document.querySelector('[role="dialog"][aria-label="Restore version"]')`, { what: 'the restore dialog' })
      await app.execute(`[...document.querySelectorAll('[role="dialog"][aria-label="Restore version"] button')].find((b) => b.textContent.trim() === 'Restore').click()`)
      await app.waitFor(`[...document.querySelectorAll('.notices__item')].some((n) => n.textContent.startsWith('Restored "Starting point"'))`, { what: 'the restore done' })
      assert.equal(readFileSync(join(root, 'main.tex'), 'utf8'), main)
      assert.ok(!existsSync(join(root, 'c.tex')), 'the restore left c.tex')
      await app.execute(`[...document.querySelectorAll('${shown} [role="tab"]')].find((t) => t.textContent.includes('main.tex')).click()`)
      await app.waitFor(`[...document.querySelectorAll('${shown} .wq-concat-divider')].map((d) => d.textContent).join() === 'main.tex,a.tex,main.tex,b.tex,main.tex'`, { what: 'the restored manuscript' })
      await app.waitFor(`!document.querySelector('${shown} .workspace-editor__conflict')`, { what: 'no word of the deleted chapter' }).catch(async (error) => {
        const said = await app.execute(`return document.querySelector('${shown} .workspace-editor__conflict')?.textContent`)
        throw new Error(`${error.message}: ${said} ${await app.screenshot('restore-deleted-chapter')}`)
      })
    },
  },
  {
    name: 'an include line deleted with keys, unsaved, takes its chapter and its outline rows away, and typed again brings them back',
    async run(app) {
      const main = ['\\documentclass{report}', '\\begin{document}', '\\include{a}', '\\include{b}', '\\end{document}', ''].join('\n')
      const chapter = (name) => ({ relPath: `${name}.tex`, content: `\\chapter{${name.toUpperCase()}}\n\\section{Of ${name}}\nThe chapter ${name}.\n` })
      const root = await seedProject(app, [{ relPath: 'main.tex', content: main }, chapter('a'), chapter('b'), chapter('c')], 'Typed Includes')
      await openProject(app, root)
      const rows = `[...document.querySelectorAll('${shown} .outline__row')].map((r) => r.textContent.trim()).join()`
      await app.waitFor(`${rows} === '1A,1.1Of a,2B,2.1Of b'`, { what: 'both chapters in the outline' })
      await clickLine(app, '\\include{b}')
      pressKeys(app, 'Home', 'shift+End', 'Delete')
      await app.waitFor(`${rows} === '1A,1.1Of a'`, { what: 'b gone from the outline' })
      await app.waitFor(`(${dividers.slice(7)}).join() === 'main.tex,a.tex,main.tex'`, { what: 'b gone from the view' })
      // Typed back where it was, and c, never read yet, on a line of its own.
      typeKeys(app, '\\include{b}')
      pressKeys(app, 'Return')
      typeKeys(app, '\\include{c}')
      await app.waitFor(`(${dividers.slice(7)}).join() === 'main.tex,a.tex,main.tex,b.tex,main.tex,c.tex,main.tex'`, { what: 'b and c in the view' })
      await app.waitFor(`${rows} === '1A,1.1Of a,2B,2.1Of b,3C,3.1Of c'`, { what: 'b and c in the outline' })
      assert.equal(readFileSync(join(root, 'main.tex'), 'utf8'), main)
    },
  },
  {
    name: 'include lines another program adds and takes out above the caret leave the caret and the next keys where they were',
    async run(app) {
      const main = ['\\documentclass{report}', '\\begin{document}', '\\include{a}', 'Between.', '\\include{b}', 'Closing.', '\\end{document}', ''].join('\n')
      const chapter = (name) => ({ relPath: `${name}.tex`, content: `\\chapter{${name.toUpperCase()}}\nThe chapter ${name}.\n` })
      const root = await seedProject(app, [{ relPath: 'main.tex', content: main }, chapter('a'), chapter('b'), chapter('c')], 'Written Above')
      await openProject(app, root)
      await clickLine(app, 'Closing.')
      pressKeys(app, 'End')
      const file = join(root, 'main.tex')
      // An assistant's or a co-author's script, while the writer has not typed yet.
      writeFileSync(file, main.replace('\\begin{document}\n', '$&\\include{c}\n'))
      await app.waitFor(`(${dividers.slice(7)}).join() === 'main.tex,c.tex,main.tex,a.tex,main.tex,b.tex,main.tex'`, { what: 'c in the view' })
      typeKeys(app, ' One.')
      await app.waitFor(lineReading('Closing. One.'), { what: 'the keys at the caret' }).catch(async (error) => {
        const lines = await app.execute(`return [...document.querySelectorAll('${shown} .wq-concat .cm-line')].map((l) => l.textContent)`)
        throw new Error(`${error.message}: ${JSON.stringify(lines)}`)
      })
      pressKeys(app, 'ctrl+s')
      await savedOver(app, file, main.replace('\\begin{document}\n', '$&\\include{c}\n'))
      const saved = readFileSync(file, 'utf8')
      writeFileSync(file, saved.replace('\\include{a}\n', ''))
      await app.waitFor(`(${dividers.slice(7)}).join() === 'main.tex,c.tex,main.tex,b.tex,main.tex'`, { what: 'a gone from the view' })
      typeKeys(app, ' Two.')
      await app.waitFor(lineReading('Closing. One. Two.'), { what: 'the keys at the caret again' })
      assert.equal(await savedOver(app, file, saved.replace('\\include{a}\n', '')), saved.replace('\\include{a}\n', '').replace('One.', 'One. Two.'))
    },
  },
  {
    name: 'keys typed on below a new include line, before its file is read, stay below it once the file comes in',
    async run(app) {
      const main = ['\\documentclass{report}', '\\begin{document}', 'Opening.', '\\end{document}', ''].join('\n')
      const root = await seedProject(app, [{ relPath: 'main.tex', content: main }, { relPath: 'c.tex', content: '\\chapter{C}\nThe chapter c.\n' }], 'Typed On')
      await openProject(app, root)
      await clickLine(app, 'Opening.')
      pressKeys(app, 'End', 'Return')
      // One burst: the chapter is read, and spliced in, while the keys after its include line still come.
      typeKeys(app, '\\include{c}')
      pressKeys(app, 'Return')
      typeKeys(app, 'After the chapter, typed on in one go by a writer who does not stop for the view to catch up with what was just typed.')
      await app.waitFor(`(${dividers.slice(7)}).join() === 'main.tex,c.tex,main.tex'`, { what: 'c in the view' })
      const file = join(root, 'main.tex')
      assert.equal(await savedOver(app, file, main), main.replace('Opening.\n', '$&\\include{c}\nAfter the chapter, typed on in one go by a writer who does not stop for the view to catch up with what was just typed.\n'))
      await app.waitFor(lineReading('After the chapter, typed on in one go by a writer who does not stop for the view to catch up with what was just typed.'), { what: 'the line typed on below the chapter' })
    },
  },
]

