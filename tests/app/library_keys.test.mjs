// Reference lists whose keys another paper already has, imported in the real window through the import dialog: two
// files both keying different works smith2020, two one-entry Shift_JIS files both keying yamada2020, a UTF-8 list
// with one byte pasted from a Latin-1 file, and a Web of Science export. The tray names each key that was taken and
// the key the paper got, the detail pane the key its file gave it; a manuscript citing both keys, run through real
// BibTeX on the exported library, prints each its own paper. The stray byte is read and its line named, the Shift_JIS
// names keep their family name first, and the Web of Science file is refused by its format's name.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { chooseImportFiles, clickByText, openSettingsOn } from './support/ui.mjs'

const shiftJis = (text) => execFileSync('iconv', ['-f', 'UTF-8', '-t', 'SHIFT_JIS'], { input: text })

let saved
export function environment(env) {
  const folder = join(env.HOME, 'lists')
  mkdirSync(folder, { recursive: true })
  saved = join(env.HOME, 'library.bib')
  const files = {
    'a_smith.bib': '@article{smith2020, title={Sparse Coding of Natural Images}, author={Smith, Ann}, year=2020, journal={Vision Research}}\n',
    'b_smith.bib': '@article{smith2020, title={Graph Methods for Protein Folding}, author={Smith, Bo}, year=2020, journal={Bioinformatics}}\n',
    'c_yamada.bib': shiftJis('@article{yamada2020, author={山田, 太郎}, title={深層学習による画像認識}, year=2020}\n'),
    'd_yamada.bib': shiftJis('@article{yamada2020, author={山田, 花子}, title={自然言語処理の基礎}, year=2020}\n'),
    'e_pasted.bib': Buffer.concat([
      Buffer.from('@article{cafe, title={Café society}, year=2001}\n@article{wuthering,\n  author={Bront'),
      Buffer.from([0xeb]),
      Buffer.from(', Emily}, title={Wuthering Heights}, year=1847}\n'),
    ]),
    'savedrecs.txt': 'FN Clarivate Analytics Web of Science\nVR 1.0\nPT J\nAU Roe, J\nTI Birds of the coast\nSO JOURNAL OF BIRDS\nPY 2020\nER\n\nEF\n',
  }
  for (const [name, content] of Object.entries(files)) writeFileSync(join(folder, name), content)
  return { FENK_E2E_PICK_IMPORTS: Object.keys(files).map((name) => join(folder, name)).join('\n'), FENK_E2E_SAVE_TO: saved }
}

const tray = '[aria-label="Import progress"]'
const traySummary = `(document.querySelector('${tray} .import-tray__summary')?.textContent ?? null)`
const trayRow = (name) => `[...document.querySelectorAll('${tray} .import-tray__task')].find((task) => task.querySelector('.import-tray__name').textContent === ${JSON.stringify(name)})`

// The .bbl real BibTeX writes for a document citing `keys` from `bib` in plain style.
function bibtexRun(bib, keys) {
  const folder = mkdtempSync(join(process.env.TMPDIR ?? '/tmp', 'fenk-keys-'))
  writeFileSync(join(folder, 'library.bib'), bib)
  writeFileSync(join(folder, 'paper.tex'), `\\documentclass{article}\\begin{document}\\cite{${keys.join(',')}}\\bibliographystyle{plain}\\bibliography{library}\\end{document}\n`)
  execFileSync('pdflatex', ['-interaction=nonstopmode', 'paper.tex'], { cwd: folder, stdio: 'pipe', timeout: 60000 })
  execFileSync('bibtex', ['paper'], { cwd: folder, stdio: 'pipe', timeout: 60000 })
  return { bbl: readFileSync(join(folder, 'paper.bbl'), 'utf8'), blg: readFileSync(join(folder, 'paper.blg'), 'utf8') }
}

export const tests = [
  {
    name: 'keys another paper has are named in the tray with the keys the papers got, and BibTeX prints each its own paper',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)
      await app.waitFor(`${traySummary}?.startsWith('1 failed') ?? false`, { timeoutMs: 60000, what: 'the tray at its end' })

      const line = (name) => app.execute(`return ${trayRow(name)}?.textContent ?? null`)
      assert.match(await line('b_smith.bib'), /smith2020 is another paper's key: imported as smith2020graph/)
      assert.match(await line('d_yamada.bib'), /yamada2020 is another paper's key: imported as yamada2020a/)
      for (const name of ['a_smith.bib', 'c_yamada.bib']) assert.doesNotMatch(await line(name), /another paper's key/, name)
      assert.match(await line('savedrecs.txt'), /This file holds Web of Science records in their own text format, not RIS/)
      // The pasted byte: the list is read, and the note says where.
      assert.match(await line('e_pasted.bib'), /^e_pasted\.bib2 added · 1 note/)
      await app.execute(`${trayRow('e_pasted.bib')}.querySelector('.import-tray__skipped').click(); return null`)
      await app.waitFor(`${trayRow('e_pasted.bib')}.textContent.includes('line 3, column 16: the byte EB is not UTF-8; it was read as “ë”, as Windows-1252 writes it')`, {
        what: 'the stray byte named',
      })
      await app.screenshot('keys-tray')

      const { references } = await engineCall(engine, 'GET', '/v1/references?abstracts=none')
      const byTitle = Object.fromEntries(references.map((paper) => [paper.title, paper]))
      assert.equal(byTitle['Graph Methods for Protein Folding'].citekey, 'smith2020graph')
      assert.equal(byTitle['Sparse Coding of Natural Images'].citekey, 'smith2020')
      assert.deepEqual(byTitle['深層学習による画像認識'].authors, ['山田太郎'])
      assert.deepEqual(byTitle['Wuthering Heights'].authors, ['Emily Brontë'])
      await app.waitFor(`document.querySelector('.library-table').textContent.includes('山田太郎')`, { what: 'the family name first in the table' })

      // The paper that got another key shows the one its file gave it.
      await app.clickText('[role="option"] .library-table__title', 'Graph Methods for Protein Folding')
      await app.waitFor(`document.querySelector('.paper-detail__facts')?.textContent.includes('Key in its file')`, { what: 'the file key in the detail pane' })
      assert.match(await app.execute(`return document.querySelector('.paper-detail__facts').textContent`), /smith2020 — another paper's key/)
      await app.screenshot('keys-detail')

      // The whole library exported, and a manuscript citing both keys through real BibTeX: each its own paper.
      await openSettingsOn(app, 'Account')
      assert.equal(await app.execute(clickByText('[role="dialog"] button', 'Export library as BibTeX')), true)
      await app.waitFor(`document.querySelector('.settings__status')?.textContent === ${JSON.stringify(`Saved to ${saved}`)}`, { what: 'the library exported' })
      await app.click('[role="dialog"] button[aria-label="Close settings"]')
      const { bbl, blg } = bibtexRun(readFileSync(saved, 'utf8'), ['smith2020', 'smith2020graph'])
      assert.doesNotMatch(blg, /didn't find a database entry/)
      const item = (key) => bbl.slice(bbl.indexOf(`\\bibitem{${key}}`)).split('\\bibitem')[1]
      assert.match(item('smith2020'), /Sparse coding of natural images/i, bbl)
      assert.match(item('smith2020graph'), /Graph methods for protein folding/i, bbl)
    },
  },
]
