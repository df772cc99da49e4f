// A folder of a researcher's files picked at once in the real window: a PDF whose document information names its
// author but no year, a second copy of it under another name, another PDF, a .bib holding the first PDF's entry and
// one more work, and the first PDF again. The PDF and its entry are one paper, the copies are already in the
// library, and the Library counts what the engine holds.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdtempSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { clickAt } from './support/pointer.mjs'
import { chooseImportFiles } from './support/ui.mjs'

const TITLE = 'Wombat Burrows of Rottnest'
const other = resolve(fileURLToPath(import.meta.url), '../../../engine/tests/fixtures/three-pages.pdf')

export function environment(env) {
  const folder = mkdtempSync(join(env.HOME, 'tex-'))
  // The byline is in the document information only; page 1 prints no year.
  writeFileSync(join(folder, 'paper.tex'), String.raw`\documentclass{article}
\usepackage[pdftitle={${TITLE}},pdfauthor={Ada Marsh}]{hyperref}
\begin{document}
\section*{${TITLE}}
The draft counts seventeen burrows.
\end{document}
`)
  execFileSync('pdflatex', ['-interaction=nonstopmode', 'paper.tex'], { cwd: folder, stdio: 'ignore', timeout: 60000 })
  const papers = join(env.HOME, 'Papers')
  execFileSync('mkdir', [papers])
  copyFileSync(join(folder, 'paper.pdf'), join(papers, 'marsh.pdf'))
  copyFileSync(join(folder, 'paper.pdf'), join(papers, 'marsh copy.pdf'))
  copyFileSync(other, join(papers, 'original.pdf'))
  writeFileSync(join(papers, 'refs.bib'), `@article{marsh2020, title = {${TITLE}}, author = {Marsh, Ada}, year = {2020},
  journal = {Journal of Marsupial Studies}}
@article{lee2019, title = {Quokka Counts on the Western Shore}, author = {Lee, Bo}, year = {2019}}
`)
  const picked = ['marsh.pdf', 'marsh copy.pdf', 'original.pdf', 'refs.bib', 'marsh.pdf'].map((name) => join(papers, name))
  return { FENK_E2E_PICK_IMPORTS: picked.join('\n') }
}

const traySummary = `(document.querySelector('[aria-label="Import progress"] .import-tray__summary')?.textContent ?? null)`
const libraryCount = `Number(document.querySelector('.library-screen__count')?.textContent.match(/^(\\d+) in library$/)?.[1] ?? -1)`

export const tests = [
  {
    name: 'a PDF naming its author but no year and its BibTeX entry are one paper, and the Library counts what the engine holds',
    async run(app) {
      const engine = await waitForEngine(app)
      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)
      await app.waitFor(`${traySummary} !== null && !/^(Importing|Analyzing)/.test(${traySummary})`, { what: 'the tray at its end' })

      const { references } = await engineCall(engine, 'GET', '/v1/references')
      const wombats = references.filter((paper) => paper.title === TITLE)
      assert.deepEqual(wombats.map((paper) => [paper.authors, paper.year]), [[['Ada Marsh'], 2020]], JSON.stringify(references))
      const { files } = await engineCall(engine, 'GET', `/v1/references/${wombats[0].paper_id}`)
      assert.equal(files.length, 1)
      assert.equal(references.length, 3)
      await app.waitFor(`${libraryCount} === 3`, { what: 'the Library counting three papers' })
    },
  },
]
