// A paper whose title has an accented letter, as a researcher has it twice: its BibTeX entry spells the accent in
// LaTeX, and the PDF, set by pdflatex from the same LaTeX, gives the letter back as a plain letter (a dotless i
// under a diaeresis) followed by a combining accent. Imported together they are one paper, its title written with the accented letter itself.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdtempSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { clickAt } from './support/pointer.mjs'
import { chooseImportFiles } from './support/ui.mjs'

const TITLE = 'Café Society among the Naïve Wombats of Rottnest'

export function environment(env) {
  const folder = mkdtempSync(join(env.HOME, 'tex-'))
  writeFileSync(join(folder, 'paper.tex'), String.raw`\documentclass{article}
\title{Caf\'e Society among the Na\"ive Wombats of Rottnest}
\author{Ada Marsh}
\date{}
\begin{document}
\maketitle
The draft counts seventeen burrows near the lighthouse.
\end{document}
`)
  execFileSync('pdflatex', ['-interaction=nonstopmode', 'paper.tex'], { cwd: folder, stdio: 'ignore', timeout: 60000 })
  const pdf = join(env.HOME, 'marsh.pdf')
  copyFileSync(join(folder, 'paper.pdf'), pdf)
  const bib = join(env.HOME, 'references.bib')
  writeFileSync(bib, String.raw`@article{marsh2020, title = {Caf{\'e} Society among the Na{\"i}ve Wombats of Rottnest}, author = {Marsh, Ada},
  year = {2020}, journal = {Journal of Marsupial Studies}}
`)
  return { FENK_E2E_PICK_IMPORTS: `${bib}\n${pdf}` }
}

const summary = `(document.querySelector('[aria-label="Import progress"] .import-tray__summary')?.textContent ?? null)`

export const tests = [
  {
    name: 'a PDF whose title has a combining accent and its BibTeX entry are one paper, titled with the accented letter',
    async run(app) {
      const engine = await waitForEngine(app)
      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)
      await app.waitFor(`${summary} !== null && !/^(Importing|Analyzing)/.test(${summary})`, { what: 'the tray at its end' })
      const { references } = await engineCall(engine, 'GET', '/v1/references')
      assert.deepEqual(references.map((paper) => [paper.title, paper.year]), [[TITLE, 2020]], JSON.stringify(references.map((paper) => paper.title)))
      const { files } = await engineCall(engine, 'GET', `/v1/references/${references[0].paper_id}`)
      assert.equal(files.length, 1)
      await app.waitFor(`[...document.querySelectorAll('[role="option"] .library-table__title')].map((t) => t.textContent).join('|') === ${JSON.stringify(TITLE)}`, { what: 'one row, the paper' })
    },
  },
]
