// Small things a writer sees in the workspace, checked in the real window: the references panel fits its
// sidebar with the PDF button whole, a failed build's status line keeps "View log" whole beside a long error,
// a version's diff marks its folded lines with a character the interface's fonts have, and a build that ends after
// the writer moved to another project is shown and kept in its own project, not in the one on show.
import assert from 'node:assert/strict'
import { readdirSync } from 'node:fs'
import { join } from 'node:path'
import { call, openProject, seedProject } from './support/project.mjs'

let dataFolders // The app's own folders for this run, where its builds go.
export const environment = (env) => {
  dataFolders = [env.XDG_DATA_HOME, env.XDG_CACHE_HOME, env.HOME]
  return { FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') }
}
const builtPdfs = () =>
  dataFolders.flatMap((folder) => readdirSync(folder, { recursive: true })).filter((path) => /latex-builds.*main\.pdf$/.test(path))

const COMPILE_TIMEOUT_MS = 120000
const shown = '.keep-alive:not([hidden])'

// Sixty lines, so one changed line in the middle leaves long unchanged runs above and below it.
const body = (middle) =>
  Array.from({ length: 60 }, (_, i) => (i === 29 ? middle : `Quokka line ${i + 1} of the field notes.`)).join('\n')
const manuscript = (middle) =>
  [
    '\\documentclass{article}',
    '\\begin{document}',
    body(middle),
    '\\nocite{*}',
    '\\PackageError{quokkas}{The field notes name an island that no map of the survey has ever shown}{}',
    '\\bibliographystyle{plain}',
    '\\bibliography{refs}',
    '\\end{document}',
    '',
  ].join('\n')
const BIB = `@article{quokka2019island,
  title = {Island Quokkas and the Long Afternoons of Rottnest: A Field Study of Smiles},
  author = {Wattle, Ada and Banksia, Lee},
  journal = {Journal of Marsupial Behaviour},
  year = {2019},
  doi = {10.5555/quokka.2019.01},
  file = {papers/quokka2019island.pdf}
}
`

const sidebarView = (name) =>
  `[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label'), b.title].includes('${name}'))`
const buttonByText = (text) =>
  `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`

// Whether `element` shows whole: nothing of its own content overflows it, and `within` does not cut it off.
const WHOLE = `const [element, within] = arguments
  const box = element.getBoundingClientRect()
  const edge = within.getBoundingClientRect()
  return {
    text: element.textContent.trim(),
    scrollWidth: element.scrollWidth,
    clientWidth: element.clientWidth,
    left: Math.round(box.left - edge.left),
    right: Math.round(edge.right - box.right),
  }`
function assertWhole(seen, what) {
  assert.ok(seen.scrollWidth <= seen.clientWidth, `${what} is cut: ${JSON.stringify(seen)}`)
  assert.ok(seen.left >= 0 && seen.right >= 0, `${what} reaches outside its row: ${JSON.stringify(seen)}`)
}

let root // Shared by the steps below, in order.

// TeX counting to forty million: a build of a few seconds, time enough to move to another project meanwhile.
const SLOW = '\\documentclass{article}\n\\newcount\\n\n\\begin{document}\nSlow quokkas.\n\\loop\\advance\\n by 1 \\ifnum\\n<40000000 \\repeat\n\\end{document}\n'
const QUICK = '\\documentclass{article}\n\\begin{document}\nQuick quokkas.\n\\end{document}\n'
const editorText = `[...(document.querySelector('${shown} .cm-content[aria-label="Edit main.tex"]')?.querySelectorAll('.cm-line') ?? [])].map((line) => line.textContent).join('\\n')`

export const tests = [
  {
    name: "the references panel fits the sidebar: its PDF button shows whole and nothing scrolls sideways",
    async run(app) {
      root = await seedProject(app, [
        { relPath: 'main.tex', content: manuscript('The quokkas smile at dawn.') },
        { relPath: 'refs.bib', content: BIB },
      ])
      await call(app, 'project_save_version', { root, label: 'Dawn' })
      await call(app, 'project_write', { root, relPath: 'main.tex', content: manuscript('The quokkas frown at noon.') })
      await call(app, 'project_save_version', { root, label: 'Noon' })
      await call(app, 'project_write', { root, relPath: 'main.tex', content: manuscript('The quokkas sleep at dusk.') })
      await call(app, 'project_save_version', { root, label: 'Dusk' })
      await openProject(app, root)

      await app.waitFor(sidebarView('References'), { what: "the sidebar's References view" })
      await app.execute(`${sidebarView('References')}.click()`)
      const pdfButton = `document.querySelector('${shown} .references-panel__add > button')`
      await app.waitFor(`${pdfButton}?.textContent.trim() === 'PDF'`, { what: 'the PDF button' })
      await app.waitFor(`!document.querySelector('${shown} .references-panel .references-panel__spin')`, { what: 'the panel loaded' })
      console.log(`     screenshot: ${await app.screenshot('references-panel')}`)

      const seen = await app.execute(WHOLE, await app.execute(`return ${pdfButton}`), await app.execute(`return ${pdfButton}.parentElement`))
      assert.equal(seen.text, 'PDF')
      assertWhole(seen, 'the PDF button')
      const scrollers = await app.execute(`return [...document.querySelectorAll('${shown} .kit-side-panel__content, ${shown} .references-panel')]
        .map((e) => ({ name: e.className, scrollWidth: e.scrollWidth, clientWidth: e.clientWidth }))`)
      assert.ok(scrollers.length >= 2, `the sidebar's scrolling areas: ${JSON.stringify(scrollers)}`)
      for (const area of scrollers) assert.ok(area.scrollWidth <= area.clientWidth, `the sidebar scrolls sideways: ${JSON.stringify(area)}`)
    },
  },
  {
    name: 'a failed build with a long error keeps "View log" whole in the status line',
    async run(app) {
      await app.waitFor(buttonByText('Compile'), { what: 'the compile button' })
      await app.waitFor(`!${buttonByText('Compile')}.disabled`, { what: 'the compile button enabled' })
      await app.execute(`${buttonByText('Compile')}.click()`)
      const issue = `document.querySelector('.compile-status__issue')`
      await app.waitFor(`${issue}?.textContent.includes('no map of the survey')`, {
        what: 'the error in the status line',
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      const link = `document.querySelector('.compile-status__link')`
      await app.waitFor(link, { what: '"View log"' })
      console.log(`     screenshot: ${await app.screenshot('status-line')}`)
      const line = await app.execute(`return ${issue}.closest('.compile-status')`)
      // The message is long enough that the line must give way somewhere: the message gives, the link does not.
      const message = await app.execute(WHOLE, await app.execute(`return ${issue}`), line)
      assert.ok(message.scrollWidth > message.clientWidth, `the error fits without cutting, so nothing is shown: ${JSON.stringify(message)}`)
      const seen = await app.execute(WHOLE, await app.execute(`return ${link}`), line)
      assert.equal(seen.text, 'View log')
      assertWhole(seen, '"View log"')
    },
  },
  {
    name: "a version's diff folds its long unchanged runs under a mark the fonts have",
    async run(app) {
      await app.click('button[aria-label="Version history"]')
      const row = (label) =>
        `[...document.querySelectorAll('[role="dialog"][aria-label="Version history"] [role="button"]')].find((r) => r.textContent.includes(${JSON.stringify(label)}))`
      await app.waitFor(row('Noon'), { what: 'the version "Noon"' })
      await app.execute(`${row('Noon')}.click()`)
      const fold = `document.querySelector('[aria-label="Changed file main.tex"] .cm-collapsedLines')`
      await app.waitFor(`${fold}?.textContent.includes('unchanged lines')`, { what: 'the folded unchanged lines' })
      console.log(`     screenshot: ${await app.screenshot('version-diff-fold')}`)
      const marks = await app.execute(`const fold = ${fold}
        return ['::before', '::after'].map((part) => getComputedStyle(fold, part).content)`)
      for (const mark of marks) {
        assert.ok(mark.includes('\u2026'), `the fold is not marked with "…": ${JSON.stringify(marks)}`)
        assert.ok(!mark.includes('\u299A'), `the fold is marked with a glyph the fonts lack: ${JSON.stringify(marks)}`)
      }
    },
  },
  {
    name: "a build still running when the writer moves to another project stays with its own project",
    async run(app) {
      const slow = await seedProject(app, [{ relPath: 'main.tex', content: SLOW }], 'Slow Quokkas')
      const quick = await seedProject(app, [{ relPath: 'main.tex', content: QUICK }], 'Quick Quokkas')
      const compiledIn = async (projectRoot) =>
        (await call(app, 'project_list_versions', { root: projectRoot })).filter((v) => JSON.stringify(v).includes('Compiled successfully'))
      await openProject(app, slow)
      await app.waitFor(`${editorText}.includes('Slow quokkas')`, { what: 'the slow manuscript' })
      await app.waitFor(`!${buttonByText('Compile')}?.disabled`, { what: 'the compile button enabled' })
      const before = builtPdfs()
      await app.execute(`${buttonByText('Compile')}.click()`)
      await app.waitFor(`document.querySelector('.compile-toolbar__busy')?.textContent.trim() === 'Compiling…'`, { what: 'the build running' })

      await openProject(app, quick)
      await app.waitFor(`${editorText}.includes('Quick quokkas')`, { what: 'the other project' })
      assert.deepEqual(builtPdfs(), before, 'the slow build ended before the move')

      // Back in its own project once it ends, its PDF is there; the other project has nothing of it.
      await openProject(app, slow)
      await app.waitFor(`document.querySelector('${shown} [aria-label="Compiled PDF"] [data-testid="pdf-page-1"] canvas')?.width > 0`, {
        what: "the slow build's PDF in its own project",
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      assert.equal(builtPdfs().length, before.length + 1, `the builds: ${builtPdfs()}`)
      const other = await app.execute(`const other = [...document.querySelectorAll('.keep-alive')].find((k) => k.querySelector('.cm-content')?.textContent.includes('Quick quokkas'))
        return other && ['[aria-label="Compiled PDF"]', '[aria-label="Compile log"]'].filter((selector) => other.querySelector(selector))`)
      assert.deepEqual(other, [], "the other project's workspace shows the build")
      assert.deepEqual(await compiledIn(quick), [], "the other project's history has the build")
    },
  },
]
