// The Library's table, the import tray and a reader tab in the real window, each inside the window's layout: beside
// the open detail pane the table fits its width, "Choose columns" opens with a real click and the columns it turns on
// show; the tray, while a run of files imports, leaves the table most of the window, and folds to its pill when a
// reader tab is opened, so it never covers what the user reads.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { waitForEngine } from './engine_calls.mjs'
import { chooseImportFiles } from './support/ui.mjs'

// Twelve reference lists, one with an entry BibTeX cannot read (the tray stays until dismissed, so that its reason
// can be read), and one PDF: a run as large as a researcher's first import.
export function environment(env) {
  const folder = join(env.HOME, 'papers')
  mkdirSync(folder, { recursive: true })
  const picked = []
  for (let file = 1; file <= 12; ++file) {
    const entries = Array.from({ length: 6 }, (_, index) => {
      const n = file * 10 + index
      return `@article{key${n}, title={Coastal Fog Dynamics over the Channel, Part ${n}}, author={Roe, Jane and Doe, John},
  journal={Journal of Atmospheric and Oceanic Observation Studies}, year=${1990 + n}}`
    })
    picked.push(join(folder, `list-${file}.bib`))
    writeFileSync(picked.at(-1), entries.join('\n') + (file === 1 ? '\n@article{broken, title={No comma} year=2001}\n' : ''))
  }
  writeFileSync(join(folder, 'paper.tex'), String.raw`\documentclass{article}\begin{document}\begin{center}{\LARGE Sea Breeze Fronts}\end{center}
A short paper whose text the reader shows. \end{document}`)
  execFileSync('pdflatex', ['-interaction=nonstopmode', '-halt-on-error', 'paper.tex'], { cwd: folder, stdio: 'pipe', timeout: 120000 })
  picked.push(join(folder, 'paper.pdf'))
  return { FENK_E2E_PICK_IMPORTS: picked.join('\n') }
}

const tray = '[aria-label="Import progress"]'
const traySummary = `(document.querySelector('${tray} .import-tray__summary')?.textContent ?? null)`
const box = (selector) => `(() => { const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect(); return r ? { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height, width: r.width } : null })()`

export const tests = [
  {
    name: 'a run of files imports with the tray under the table, never over most of it',
    async run(app) {
      await waitForEngine(app)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)
      await app.waitFor(`document.querySelectorAll('${tray} .import-tray__task').length === 13`, { what: 'thirteen files in the tray' })
      await app.waitFor(`document.querySelectorAll('[role="option"]').length > 0`, { what: 'rows under the tray' })
      const sizes = await app.execute(`return { tray: ${box('.import-tray-dock')}, table: ${box('.library-table')}, main: ${box('.app-shell__main')} }`)
      await app.screenshot('tray-over-table')
      // The table keeps at least three quarters of the main area; the tray sits below it, over none of it.
      assert.ok(sizes.tray.height <= sizes.main.height / 4, JSON.stringify(sizes))
      assert.ok(sizes.table.bottom <= sizes.tray.top + 1, JSON.stringify(sizes))
      await app.waitFor(`${traySummary}?.includes('ready to search') ?? false`, { timeoutMs: 60000, what: 'the run at its end' })
    },
  },
  {
    name: 'beside the detail pane the table fits, and Choose columns turns on columns that show',
    async run(app) {
      await app.clickText('[role="option"] .library-table__title', 'Part 125')
      await app.waitFor(`document.querySelector('.paper-detail__title')?.textContent.includes('Part 125')`, { what: 'the detail pane' })
      await app.screenshot('detail-open')
      await app.click('button[aria-label="Choose columns"]')
      await app.waitFor(`document.querySelector('[role="menu"][aria-label="Choose columns"]') !== null`, {
        what: 'the column chooser opened by a real click',
      })
      for (const label of ['Cited by', 'Added']) await app.clickText('[role="menuitemcheckbox"]', label)
      await app.click('button[aria-label="Choose columns"]')
      await app.waitFor(`document.querySelector('button[aria-label="Sort by Added"]') !== null`, { what: 'the Added column' })
      await app.screenshot('columns-beside-detail')
      const layout = await app.execute(`const table = document.querySelector('.library-table')
        const inside = (selector) => { const r = document.querySelector(selector).getBoundingClientRect(), t = table.getBoundingClientRect()
          return r.left >= t.left - 0.5 && r.right <= t.right + 0.5 }
        return { sideways: table.scrollWidth - table.clientWidth, chooser: inside('button[aria-label="Choose columns"]'),
          added: inside('button[aria-label="Sort by Added"]'), citedBy: inside('button[aria-label="Sort by Cited by"]'),
          title: document.querySelector('button[aria-label="Sort by Title"]').getBoundingClientRect().width }`)
      assert.ok(layout.sideways <= 0, JSON.stringify(layout))
      assert.ok(layout.chooser && layout.added && layout.citedBy, JSON.stringify(layout))
      // Title (beside its "No DOI" pill) and Authors stay readable, and Cited by, which no paper here has a count
      // for, takes no more than its heading.
      const cells = await app.execute(`const row = document.querySelector('[role="option"][aria-selected="true"]')
        const width = (element) => Math.round(element.getBoundingClientRect().width)
        const text = (element) => { const range = document.createRange(); range.selectNodeContents(element); return width(range) }
        const heading = document.querySelector('button[aria-label="Sort by Cited by"] .library-header__label')
        return { title: width(row.querySelector('.library-table__title')), authors: width(row.children[2]),
          venue: width(row.children[4]), citedBy: width(row.children[6]), citedByHeading: text(heading) }`)
      assert.ok(cells.title >= 110 && cells.authors >= 80, JSON.stringify(cells))
      assert.ok(cells.citedBy <= cells.citedByHeading + 8, JSON.stringify(cells))
    },
  },
  {
    name: 'a reader tab opened after the import has the window to itself, the tray folded to its pill',
    async run(app) {
      await app.waitFor(`${traySummary} !== null`, { what: 'the tray still there' })
      const row = `[...document.querySelectorAll('[role="option"]')].find((row) => row.textContent.includes('Sea Breeze Fronts'))`
      await app.waitFor(`${row}?.querySelector('button[aria-label="Open the PDF"]')`, { what: 'the PDF row' })
      await app.execute(`${row}.querySelector('button[aria-label="Open the PDF"]').setAttribute('data-test-open', ''); return null`)
      await app.click('[data-test-open]')
      await app.waitFor(`document.querySelector('.import-tray--collapsed') !== null`, { what: 'the tray folded to its pill' })
      await app.waitFor(`document.querySelector('input[aria-label="Search in document"]') !== null`, { what: 'the reader' })
      await app.screenshot('reader-after-import')
      const sizes = await app.execute(`return { tray: ${box('.import-tray-dock')}, main: ${box('.app-shell__main')} }`)
      assert.ok(sizes.tray.height <= 48, JSON.stringify(sizes))
      // Back in the Library the tray stays folded until asked for.
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.querySelector('.import-tray--collapsed') !== null`, { what: 'the pill in the Library' })
      await app.click(`${tray} button[aria-label="Show import details"]`)
      await app.waitFor(`document.querySelector('.import-tray--expanded') !== null`, { what: 'the tray open again' })
    },
  },
]
