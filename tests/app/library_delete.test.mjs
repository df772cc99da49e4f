// Deleting papers in the real window, with real X clicks: a paper deleted from its row's menu takes its reader tab
// with it (its PDF and highlights are gone), while another paper's tab stays open; several papers selected with
// Control and Shift go at once from the bulk panel. A paper deleted while its PDF is analysed ends cancelled in the
// import tray, not failed with nothing left to retry. Once the app has been quit and started again, no file of the
// app's data names a deleted paper.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdtempSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { filesHolding } from './support/files.mjs'
import { clickAt } from './support/pointer.mjs'
import { chooseImportFiles } from './support/ui.mjs'

// A three-page paper made by pdflatex; page 1 mentions Rottnest.
const fixture = resolve(fileURLToPath(import.meta.url), '../../../renderer/reader/fixtures/paper/main.pdf')

const SURVEY = 'Long Survey of Marsupial Burrows'

// A survey long enough (some 900 pages, made by pdflatex) for its analysis to be under way when the user deletes
// it, and a short paper imported with it.
export function environment(env) {
  const folder = mkdtempSync(join(env.HOME, 'tex-'))
  writeFileSync(join(folder, 'survey.tex'), String.raw`\documentclass{article}
\usepackage[pdftitle={${SURVEY}},pdfauthor={Cy Numbat}]{hyperref}
\usepackage{lipsum}
\begin{document}
\section*{${SURVEY}}
${'\\lipsum[1-150]'.repeat(32)}
\end{document}
`)
  execFileSync('pdflatex', ['-interaction=nonstopmode', 'survey.tex'], { cwd: folder, stdio: 'ignore', timeout: 120000 })
  const picked = [join(env.HOME, 'survey.pdf'), join(env.HOME, 'short.pdf')]
  copyFileSync(join(folder, 'survey.pdf'), picked[0])
  copyFileSync(resolve(fileURLToPath(import.meta.url), '../../../engine/tests/fixtures/three-pages.pdf'), picked[1])
  return { FENK_E2E_PICK_IMPORTS: picked.join('\n') }
}

let engine
const ids = {}

// A library paper with its PDF stored and indexed, and a highlight on page 1.
async function paperWithPdf(app, title) {
  const paperId = (await engineCall(engine, 'POST', '/v1/references', { title })).paper.paper_id
  const source = join(app.env.HOME, `${title}.pdf`)
  copyFileSync(fixture, source)
  const stored = await app.invoke('library_store_pdf', { paperId, sourcePath: source })
  assert.ok(stored.ok, stored.error)
  await engineCall(engine, 'POST', '/v1/index/paper', { paper_id: paperId, file_path: stored.value.path, background: false })
  await engineCall(engine, 'POST', `/v1/papers/${paperId}/user-annotations`, {
    page_no: 1,
    rects: [{ l: 72, t: 100, r: 300, b: 120, coord_origin: 'TOPLEFT' }],
    quoted_text: 'Rottnest',
    note_text: '',
    color: 'yellow',
  })
  return paperId
}

const row = (id) => `document.querySelector('[data-paper-id=${JSON.stringify(id)}]')`
const shown = (selector, text) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)} && e.getClientRects().length)`
const tabTitles = `[...document.querySelectorAll('[aria-label="Open tabs"] [role="tab"]')].map((tab) => tab.textContent.trim())`
const readerPage = (title) => `document.querySelector('[role="tabpanel"][aria-label=${JSON.stringify(title)}] [data-testid="pdf-page-1"]')`

async function openPdf(app, id, title) {
  await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
  await clickAt(app, `${row(id)}?.querySelector('[aria-label="Open the PDF"]')`, { what: `${title} in the Library` })
  await app.waitFor(readerPage(title), { what: `${title} in its reader tab` })
}

export const tests = [
  {
    name: "a paper deleted from its row's menu closes its reader tab, and another paper's tab stays",
    async run(app) {
      engine = await waitForEngine(app)
      ids.kept = await paperWithPdf(app, 'Wombats at Night')
      ids.gone = await paperWithPdf(app, 'Quokkas at Scale')
      await openPdf(app, ids.kept, 'Wombats at Night')
      // A double click keeps the preview tab open when the next PDF opens.
      await clickAt(app, shown('[role="tab"]', 'Wombats at Night'), { clicks: 2 })
      await app.waitFor(`!document.querySelector('.tab-strip__title--preview')`, { what: 'the tab pinned' })
      await openPdf(app, ids.gone, 'Quokkas at Scale')
      assert.deepEqual(await app.execute(`return ${tabTitles}`), ['Wombats at Night', 'Quokkas at Scale'])

      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      await clickAt(app, `${row(ids.gone)}?.querySelector('.library-table__title')`, { button: 3, what: 'the row to delete' })
      await clickAt(app, shown('[role="menu"] button', 'Delete from library…'))
      await clickAt(app, shown('[role="menu"] button', 'Delete'))
      await app.waitFor(`!${row(ids.gone)}`, { what: 'the row gone' })
      await app.waitFor(`${tabTitles}.length === 1`, { what: "the deleted paper's reader tab closed" })
      assert.deepEqual(await app.execute(`return ${tabTitles}`), ['Wombats at Night'])
      assert.equal((await engineCall(engine, 'GET', `/v1/references?abstracts=none`)).references.length, 1)
      await app.screenshot('deleted-paper-tab-closed')
    },
  },
  {
    name: 'a paper deleted while its PDF is analysed ends cancelled in the import tray, which counts no failure',
    async run(app) {
      const tray = '[aria-label="Import progress"]'
      const summary = `(document.querySelector('${tray} .import-tray__summary')?.textContent ?? '')`
      const surveyRow = `[...document.querySelectorAll('[role="option"]')].find((r) => r.textContent.includes(${JSON.stringify(SURVEY)}))`
      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      await chooseImportFiles(app)
      await app.waitFor(`${surveyRow} && ${summary}.startsWith('Analyzing')`, { what: 'the survey being analysed' })
      await clickAt(app, `${surveyRow}?.querySelector('.library-table__title')`, { button: 3, what: 'the survey to delete' })
      await clickAt(app, shown('[role="menu"] button', 'Delete from library…'))
      await clickAt(app, shown('[role="menu"] button', 'Delete'))
      await app.waitFor(`!${surveyRow}`, { what: 'the row gone' })
      await app.waitFor(`${summary} !== '' && !/^(Importing|Analyzing)/.test(${summary})`, { what: 'the tray at its end' })
      const text = await app.execute(`return document.querySelector('${tray}').innerText`)
      // Cancelled when the deletion came during the analysis, ready when a fast machine had finished it: never failed.
      assert.ok(!(await app.execute(`return ${summary}`)).includes('failed'), text)
      assert.ok(!text.includes('Open the Library to retry from each reference.'), text)
      const titles = (await engineCall(engine, 'GET', '/v1/references?abstracts=none')).references.map((paper) => paper.title)
      assert.ok(!titles.includes(SURVEY), titles.join(' | '))
    },
  },
  {
    name: 'after a relaunch no file of the app names a deleted paper, nor the PDF it had',
    async run(app) {
      await app.relaunch()
      engine = await waitForEngine(app)
      assert.equal((await engineCall(engine, 'GET', '/v1/references?abstracts=none')).references.length, 2)
      for (const title of ['Quokkas at Scale', SURVEY])
        for (const folder of [app.env.XDG_DATA_HOME, app.env.XDG_CONFIG_HOME, app.env.XDG_CACHE_HOME])
          assert.deepEqual(filesHolding(folder, title), [], `${title} in ${folder}`)
    },
  },
]
