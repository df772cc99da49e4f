// PDFs made by other people's programs, imported in the real window: a style sheet written in Word, whose document
// information names the Word file as its title and whose creation date is six years after it was written, and a logo
// with no text at all. The first is named by its page 1 and gets no year from a date a program stamped; the second
// says, in the tray, its row and the detail pane, that there is no text to search. The library's export read back is
// already in the library, neither added nor merged.
import assert from 'node:assert/strict'
import { copyFileSync, existsSync } from 'node:fs'
import { basename, join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { chooseImportFiles } from './support/ui.mjs'

const WORD = '/usr/share/doc/texlive-doc/latex/biblatex-unified/JournalUnifiedStyleSheet2007.pdf'
const LOGO = '/usr/share/texlive/texmf-dist/tex/latex/tudscr/logo/TUD-blue.pdf'
const present = existsSync(WORD) && existsSync(LOGO)

export function environment(env) {
  if (!present) return {}
  const picked = [WORD, LOGO].map((file) => join(env.HOME, basename(file)))
  copyFileSync(WORD, picked[0])
  copyFileSync(LOGO, picked[1])
  return { FENK_E2E_PICK_IMPORTS: picked.join('\n') }
}

const traySummary = `(document.querySelector('[aria-label="Import progress"] .import-tray__summary')?.textContent ?? null)`
const rowTitles = `[...document.querySelectorAll('[role="option"] .library-table__title')].map((t) => t.textContent)`
const NO_TEXT = 'No text found in this PDF (scanned?)'

export const tests = [
  {
    name: "a Word PDF is named by its page 1 without its file's creation year, and a PDF without text says it cannot be searched",
    async run(app) {
      if (!present) return // TeX Live's documentation is part of the set-up; nothing to try without it.
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)

      await app.waitFor(`${traySummary} === '1 PDF ready to search · 1 without searchable text'`, {
        timeoutMs: 60000,
        what: 'the tray at its end',
      })
      assert.ok(await app.execute(`return document.querySelector('[aria-label="Import progress"]').textContent.includes(${JSON.stringify(NO_TEXT)})`))
      await app.screenshot('pdf-metadata-tray')

      const { references } = await engineCall(engine, 'GET', '/v1/references')
      const sheet = references.find((paper) => paper.title === 'Unified style sheet for linguistics')
      assert.ok(sheet, references.map((paper) => paper.title).join(' | '))
      assert.notEqual(sheet.year, 2013) // The day a Mac made the PDF, not when the sheet was written.
      await app.waitFor(`${rowTitles}.includes('Unified style sheet for linguistics')`, { what: 'the row named by page 1' })
      assert.ok(!(await app.execute(`return ${rowTitles}`)).some((title) => title.startsWith('Microsoft Word')))

      // The logo's row carries the mark, and its detail pane says why it cannot be searched.
      const marked = `document.querySelector('[role="option"] .library-table__unsearchable')`
      await app.waitFor(`${marked} !== null`, { what: 'the mark on the row without text' })
      assert.equal(await app.execute(`return ${marked}.getAttribute('title')`), NO_TEXT)
      await app.execute(`${marked}.closest('[role="option"]').click(); return null`)
      await app.waitFor(`document.querySelector('.paper-detail__status--warning')?.textContent === ${JSON.stringify(NO_TEXT)}`, {
        what: 'the detail pane saying so',
      })
      await app.screenshot('pdf-metadata-detail')

      // The library exported and read back unchanged adds and merges nothing: both papers are already there.
      const { content } = await engineCall(engine, 'POST', '/v1/references/export', { format: 'bibtex' })
      const again = await engineCall(engine, 'POST', '/v1/references/import', { content, format: 'bibtex' })
      assert.deepEqual([again.added, again.merged, again.already_in_library], [0, 0, 2], content)
    },
  },
]
