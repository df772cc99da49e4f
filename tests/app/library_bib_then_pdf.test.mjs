// A researcher's BibTeX entry imported before the paper's PDF, in the real window: the entry makes the paper, and the
// PDF chosen after it in the same import is that paper's PDF, stored, searchable and opened from its row, not set
// aside as a paper already in the library.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { chooseImportFiles } from './support/ui.mjs'

const DOI = '10.1234/quokka.2021.17'
const TITLE = 'Counting Quokkas on Rottnest Island'

export function environment(env) {
  const folder = mkdtempSync(join(tmpdir(), 'fenk-bib-pdf-'))
  writeFileSync(join(folder, 'paper.tex'), String.raw`\documentclass{article}
\begin{document}
\section*{${TITLE}}
Ada Lovelace and Alan Turing, 2021. DOI: ${DOI}

We count quokkas at dawn on Rottnest Island.
\end{document}
`)
  execFileSync('pdflatex', ['-interaction=nonstopmode', '-halt-on-error', 'paper.tex'], { cwd: folder, stdio: 'ignore' })
  const pdf = join(env.HOME, 'Lovelace 2021.pdf')
  writeFileSync(pdf, readFileSync(join(folder, 'paper.pdf')))
  const bib = join(env.HOME, 'references.bib')
  writeFileSync(bib, `@article{lovelace2021, title = {${TITLE}}, author = {Lovelace, Ada and Turing, Alan}, year = {2021},\n  journal = {Journal of Marsupial Studies}, doi = {${DOI}}}\n`)
  return { FENK_E2E_PICK_IMPORTS: `${bib}\n${pdf}` }
}

const tray = '[aria-label="Import progress"]'

export const tests = [
  {
    name: "a PDF imported after its paper's BibTeX entry becomes that paper's PDF, and opens from its row",
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)
      await app.waitFor(`document.querySelector('${tray}')?.querySelectorAll('.import-tray__detail').length === 2 && !/Importing|Indexing/.test(document.querySelector('${tray} .import-tray__summary')?.textContent)`, { what: 'the tray at its end' })
      const { references } = await engineCall(engine, 'GET', '/v1/references')
      assert.deepEqual(references.map((paper) => paper.title), [TITLE])
      const detail = await engineCall(engine, 'GET', `/v1/references/${encodeURIComponent(references[0].paper_id)}`)
      assert.equal(detail.files.length, 1, `the paper has ${detail.files.length} files; the tray says ${await app.execute(`return document.querySelector('${tray}').innerText`)}`)
      assert.ok(detail.files[0].path.startsWith(join(app.dataFolder, 'library', 'pdfs')), detail.files[0].path)

      await app.waitFor(`document.querySelector('[role="option"] [aria-label="Open the PDF"]')`, { what: 'the row offering its PDF' })
      await app.click('[role="option"] [aria-label="Open the PDF"]')
      await app.waitFor(`[...document.querySelectorAll('[role="tabpanel"] [data-testid="pdf-page-1"] .pdfreader-textlayer span')].some((s) => s.textContent.includes('quokkas at dawn'))`, { what: 'the PDF in a reader tab' })
    },
  },
]
