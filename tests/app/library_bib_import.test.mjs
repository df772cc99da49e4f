// A BibTeX file in and out of the real window: chosen in the import dialog (the native picker scripted through
// FENK_E2E_PICK_IMPORTS, the shell reading the file), its entries counted per file in the tray with the skipped
// one's reason, an untitled entry named in the table, and the selection exported through the save dialog
// (FENK_E2E_SAVE_TO), then imported again. A Latin-1 file keeps its accents; BibTeX's own example file, whose
// "-minimal" and "-full" entries are one work each and whose @preamble defines what its entries use, merges them and
// exports a library LaTeX reads without an error; and a journal's real bibliography from TeX Live goes the same way.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { waitForEngine } from './engine_calls.mjs'
import { chooseImportFiles, clickByText, openSettingsOn } from './support/ui.mjs'

const BIB = String.raw`
@book{luatex,
  title     = {{\LuaTeX: Howling to the moon}},
  author    = {Hagen, Hans},
  year      = {2005},
  publisher = {TeX Users Group},
}
@misc{untitled2020,
  author = {Nobody, Nemo},
  year   = {2020},
  note   = {An entry without a title},
}
@article{knuth1984,
  title   = {Literate Programming},
  author  = {Knuth, Donald E.},
  year    = {1984},
  journal = {The Computer Journal},
  volume  = {27},
  pages   = {97--111},
}
@article{title = {An entry without a key}}
`
const TUGBOAT = '/usr/share/texlive/texmf-dist/bibtex/bib/beebe/tugboat.bib'
const XAMPL = '/usr/share/texlive/texmf-dist/bibtex/bib/base/xampl.bib'

let picked
let saved
export function environment(env) {
  picked = join(env.HOME, 'refs.bib')
  saved = join(env.HOME, 'exported.bib')
  writeFileSync(picked, BIB)
  return { FENK_E2E_PICK_IMPORTS: picked, FENK_E2E_SAVE_TO: saved }
}

const tray = '[aria-label="Import progress"]'
const traySummary = `(document.querySelector('${tray} .import-tray__summary')?.textContent ?? null)`
const lastDetail = `([...document.querySelectorAll('${tray} .import-tray__detail')].at(-1)?.textContent ?? null)`
const rowTitles = `[...document.querySelectorAll('[role="option"] .library-table__title')].map((t) => t.textContent)`
const libraryCount = `Number(document.querySelector('.library-screen__count')?.textContent.match(/^(\\d+) in library$/)?.[1] ?? -1)`

// What a LaTeX and BibTeX run citing `keys` from `bib` in plain style lacks: "Undefined control sequence" errors in
// LaTeX's log, and keys BibTeX "didn't find a database entry" for.
function latexErrors(bib, keys) {
  const folder = mkdtempSync(join(process.env.TMPDIR ?? '/tmp', 'fenk-bib-'))
  writeFileSync(join(folder, 'library.bib'), bib)
  writeFileSync(join(folder, 'paper.tex'), `\\documentclass{article}\\begin{document}\\nocite{${keys.join(',')}}\\bibliographystyle{plain}\\bibliography{library}\\end{document}\n`)
  const run = (program, ...args) => {
    try {
      execFileSync(program, args, { cwd: folder, stdio: 'pipe', timeout: 60000 })
    } catch {} // Errors are read from the log.
  }
  run('pdflatex', '-interaction=nonstopmode', 'paper.tex')
  run('bibtex', 'paper')
  run('pdflatex', '-interaction=nonstopmode', 'paper.tex')
  return {
    undefined: readFileSync(join(folder, 'paper.log'), 'utf8').split('Undefined control sequence').length - 1,
    missing: [...readFileSync(join(folder, 'paper.blg'), 'utf8').matchAll(/didn't find a database entry for "([^"]+)"/g)].map((m) => m[1]),
  }
}

async function dismissTray(app) {
  await app.click(`${tray} button[aria-label="Dismiss import progress"]`)
  await app.waitFor(`document.querySelector('${tray}') === null`, { what: 'the tray gone' })
}

export const tests = [
  {
    name: 'a .bib chosen in the import dialog is counted per file, names its untitled entry, and is exported again',
    async run(app) {
      await waitForEngine(app)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)

      await app.waitFor(`${traySummary} === 'Imported 1'`, { what: 'the tray at its end' })
      assert.equal(await app.execute(`return ${lastDetail}`), '3 added · 1 skipped')
      await app.click(`${tray} .import-tray__skipped`)
      await app.waitFor(`document.querySelector('${tray} .import-tray__reasons')?.textContent.includes('the entry has no key')`, {
        what: 'the skipped entry and its reason',
      })
      await app.screenshot('bib-import-tray')
      await dismissTray(app)

      await app.waitFor(`${rowTitles}.length === 3`, { what: 'three rows' })
      const titles = await app.execute(`return ${rowTitles}`)
      assert.ok(titles.includes('Untitled'), titles.join(' | '))
      assert.ok(titles.includes('Literate Programming'), titles.join(' | '))
      assert.ok(titles.includes('LuaTeX: Howling to the moon'), titles.join(' | '))

      // The same file again: what the library already holds is said to be there, and nothing is added.
      await chooseImportFiles(app)
      await app.waitFor(`${lastDetail}?.startsWith('3 already in library')`, { what: 'the second import' })
      assert.equal(await app.execute(`return ${lastDetail}`), '3 already in library · 1 skipped')
      await dismissTray(app)
      assert.equal((await app.execute(`return ${rowTitles}`)).length, 3)

      // The whole list, first row to last with Shift, exported from the bulk panel through the save dialog.
      await app.waitFor(`${rowTitles}.length >= 3`, { what: 'the rows again' })
      const rows = await app.execute(`return [...document.querySelectorAll('[role="option"]')]`)
      await app.driver.request('POST', `${app.session}/element/${Object.values(rows[0])[0]}/click`, {})
      const shift = { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE008' }, { type: 'pause' }, { type: 'pause' }, { type: 'keyUp', value: '\uE008' }] }
      const pointer = {
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', origin: rows.at(-1), x: 0, y: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }],
      }
      await app.driver.request('POST', `${app.session}/actions`, { actions: [shift, pointer] })
      await app.driver.request('DELETE', `${app.session}/actions`)
      await app.waitFor(`document.body.textContent.includes('${rows.length} references selected')`, { what: 'the bulk panel' })
      assert.equal(await app.execute(clickByText('button', 'Export as BibTeX')), true)
      await app.waitFor(`document.querySelector('.library-bulk__status')?.textContent === ${JSON.stringify(`Saved to ${saved}`)}`, {
        what: 'the export saved',
      })
      await app.screenshot('bib-export')
      // Each entry as its file held it: its type, key and every field.
      const exported = readFileSync(saved, 'utf8')
      const entry = (head) => exported.slice(exported.indexOf(head)).split(/\n}/)[0]
      for (const [head, fields] of [
        ['@book{luatex,', [/publisher = \{TeX Users Group\}/]],
        ['@misc{untitled2020,', [/note = \{An entry without a title\}/]],
        ['@article{knuth1984,', [/volume = \{27\}/, /pages = \{97--111\}/]],
      ]) {
        assert.ok(exported.includes(head), exported)
        for (const field of fields) assert.match(entry(head), field, exported)
      }

      // The exported file imported again adds nothing.
      copyFileSync(saved, picked)
      await chooseImportFiles(app)
      await app.waitFor(`${lastDetail}?.startsWith('3 already in library')`, { what: 'the export imported' })
      assert.equal(await app.execute(`return ${lastDetail}`), '3 already in library')
      await dismissTray(app)
      assert.equal(await app.execute(`return ${libraryCount}`), 3)
    },
  },
  {
    name: 'a .bib written in Latin-1 keeps its accents',
    async run(app) {
      const title = 'Über formal unentscheidbare Sätze der Principia Mathematica'
      writeFileSync(picked, Buffer.from(`@article{goedel1931, title={${title}}, author={Gödel, Kurt}, year=1931}\n`, 'latin1'))
      await chooseImportFiles(app)
      await app.waitFor(`${traySummary} === 'Imported 1'`, { what: 'the Latin-1 file imported' })
      assert.equal(await app.execute(`return ${lastDetail}`), '1 added')
      await dismissTray(app)
      await app.waitFor(`${rowTitles}.includes(${JSON.stringify(title)})`, { what: 'the accented title' })
      assert.ok(await app.execute(`return document.body.textContent.includes('Gödel')`))
    },
  },
  {
    name: "BibTeX's example file merges the entries of one work, and the exported library keeps its @preamble and imports as nothing new",
    async run(app) {
      if (!existsSync(XAMPL)) return // TeX Live's bibliographies are part of the set-up; nothing to try without them.
      const before = await app.execute(`return ${libraryCount}`)
      copyFileSync(XAMPL, picked)
      await chooseImportFiles(app)
      await app.waitFor(`${traySummary} === 'Imported 1'`, { what: 'the example file imported' })
      // 36 entries of 19 works: the "-full" and "-crossref" entries give the "-minimal" ones what they lack, the
      // two "-minimal" ones that give only a title and the one that gives no year too.
      assert.equal(await app.execute(`return ${lastDetail}`), '19 added · 17 merged')
      await dismissTray(app)
      await app.waitFor(`${libraryCount} === ${before + 19}`, { what: `${before + 19} in library` })
      // The same file again changes nothing, and says so: nothing merged.
      await chooseImportFiles(app)
      await app.waitFor(`${lastDetail}?.endsWith('already in library')`, { what: 'the example file imported again' })
      assert.equal(await app.execute(`return ${lastDetail}`), '36 already in library')
      await dismissTray(app)

      // The whole library, from Settings: the file's @preamble ahead of its entries, a merged paper with every
      // field and the dropped keys as its other keys.
      await openSettingsOn(app, 'Account')
      assert.equal(await app.execute(clickByText('[role="dialog"] button', 'Export library as BibTeX')), true)
      await app.waitFor(`document.querySelector('.settings__status')?.textContent === ${JSON.stringify(`Saved to ${saved}`)}`, {
        what: 'the library exported',
      })
      await app.click('[role="dialog"] button[aria-label="Close settings"]')
      const exported = readFileSync(saved, 'utf8')
      const preamble = exported.indexOf('@preamble{')
      assert.ok(preamble >= 0 && preamble < exported.indexOf('@article{article-minimal,'), exported.slice(0, 600))
      const article = exported.slice(exported.indexOf('@article{article-minimal,')).split(/\n}/)[0]
      for (const field of [/volume = \{41\}/, /pages = \{73\+\}/, /ids = \{article-full, article-crossref\}/])
        assert.match(article, field)
      // LaTeX reads its entries as it reads the original file: no control sequence the preamble defines is missing,
      // and plain BibTeX finds every key of the file, the merged ones too (each a copy after its paper's entry).
      const keys = [...readFileSync(XAMPL, 'utf8').matchAll(/@\w+\{([^,\s]+),/g)].map((match) => match[1])
      assert.deepEqual(latexErrors(exported, keys), { undefined: 0, missing: [] })

      // The export imported again adds nothing, the entries without a title and the merged keys' copies included.
      const entries = [...exported.matchAll(/^@(?!preamble)\w+\{/gm)].length
      assert.equal(entries, before + 36)
      copyFileSync(saved, picked)
      await chooseImportFiles(app)
      await app.waitFor(`${lastDetail}?.endsWith('already in library')`, { what: 'the export imported' })
      assert.equal(await app.execute(`return ${lastDetail}`), `${entries} already in library`)
      await dismissTray(app)
      assert.equal(await app.execute(`return ${libraryCount}`), before + 19)
    },
  },
  {
    name: "a journal's complete bibliography is imported through the dialog, and the tray's count is the library's",
    async run(app) {
      if (!existsSync(TUGBOAT)) return // TeX Live's bibliographies are part of the set-up; nothing to try without them.
      const before = await app.execute(`return ${libraryCount}`)
      copyFileSync(TUGBOAT, picked)
      await chooseImportFiles(app)
      await app.waitFor(`${traySummary} === 'Imported 1'`, { timeoutMs: 120000, what: 'the bibliography imported' })
      const detail = await app.execute(`return ${lastDetail}`)
      const added = Number(detail.match(/^([\d,]+) added/)?.[1].replaceAll(',', ''))
      // Its 4,839 articles, less the few that are the same work twice; many share a column's title and year.
      assert.ok(Math.abs(added - 4839) <= 20, detail)
      await app.waitFor(`${libraryCount} === ${before + added}`, { timeoutMs: 30000, what: `${before + added} in library` })
      await app.screenshot('bib-import-journal')
    },
  },
]
