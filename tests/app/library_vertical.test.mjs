// Gazettes set in vertical Japanese columns, imported in the real window: one a word processor printed from its
// vertical layout, one as a typesetting system writes it (a font the file does not embed, whose punctuation reads as
// the vertical forms). Both are ready to search, neither is said to be unreadable in the tray, its row or the detail
// pane, and the assistant's search finds their words and sentences, punctuation included, as the reader does.
import assert from 'node:assert/strict'
import { copyFileSync, mkdirSync } from 'node:fs'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { chooseImportFiles } from './support/ui.mjs'

const fixtures = resolve(dirname(fileURLToPath(import.meta.url)), '../../engine/tests/fixtures')

export function environment(env) {
  const folder = join(env.HOME, 'gazettes')
  mkdirSync(folder, { recursive: true })
  const picked = [join(folder, 'gazette-word.pdf'), join(folder, 'gazette-typeset.pdf')]
  copyFileSync(join(fixtures, 'word', 'gazette.pdf'), picked[0])
  copyFileSync(join(fixtures, 'gazette-typeset.pdf'), picked[1])
  return { FENK_E2E_PICK_IMPORTS: picked.join('\n') }
}

const tray = '[aria-label="Import progress"]'
const traySummary = `(document.querySelector('${tray} .import-tray__summary')?.textContent ?? null)`

export const tests = [
  {
    name: 'vertical gazettes are searchable: nothing says they cannot be read, and their sentences are found',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)
      await app.waitFor(`${traySummary}?.includes('2 PDFs ready to search') ?? false`, { timeoutMs: 90000, what: 'both gazettes indexed' })
      await app.waitFor(`document.querySelectorAll('[role="option"]').length === 2`, { what: 'two rows' })
      await app.screenshot('vertical-gazettes')
      assert.doesNotMatch(await app.execute(`return document.querySelector('${tray}').textContent`), /cannot be read|without searchable text/)
      assert.equal(await app.execute(`return document.querySelectorAll('[role="option"] .library-table__unsearchable').length`), 0)
      for (const index of [0, 1]) {
        await app.execute(`document.querySelectorAll('[role="option"]')[${index}].click(); return null`)
        await app.waitFor(`document.querySelectorAll('[role="option"]')[${index}].getAttribute('aria-selected') === 'true'
          && document.querySelector('.paper-detail') !== null`, { what: 'the detail pane' })
        assert.equal(await app.execute(`return document.querySelector('.paper-detail__status--warning')?.textContent ?? null`), null)
      }

      const { references } = await engineCall(engine, 'GET', '/v1/references?abstracts=none')
      assert.deepEqual(references.map((paper) => paper.text_status ?? null), [null, null])
      for (const claim of ['道路交通法', '道路交通法の一部を改正する法律をここに公布する。']) {
        const { passages } = await engineCall(engine, 'POST', '/v1/evidence/find', { claim })
        const found = new Set(passages.filter((passage) => passage.text.includes(claim)).map((passage) => passage.paper_id))
        assert.deepEqual([...found].sort(), references.map((paper) => paper.paper_id).sort(), claim)
      }
    },
  },
]
