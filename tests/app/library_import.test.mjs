// Importing a PDF in the real window: the import dialog's native picker (scripted through FENK_E2E_PICK_IMPORTS)
// hands a path to the import queue, the shell stores the PDF, the engine indexes it, and the tray shows the end.
import assert from 'node:assert/strict'
import { copyFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { chooseImportFiles } from './support/ui.mjs'

const fixture = resolve(fileURLToPath(import.meta.url), '../../../engine/tests/fixtures/three-pages.pdf')

export function environment(env) {
  const picked = join(env.HOME, 'Smith 2021.pdf')
  copyFileSync(fixture, picked)
  return { FENK_E2E_PICK_IMPORTS: picked }
}

const traySummary = `(document.querySelector('[aria-label="Import progress"] .import-tray__summary')?.textContent ?? null)`

export const tests = [
  {
    name: 'a PDF picked in the import dialog is stored and indexed, and the tray ends with it ready to search',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)

      await app.waitFor(`${traySummary} === '1 PDF ready to search'`, { what: 'the tray at its end' })
      await app.screenshot('library-import-tray')
      const { references } = await engineCall(engine, 'GET', '/v1/references')
      assert.equal(references.length, 1)
      assert.equal(references[0].index_status, 'indexed')
      const detail = await engineCall(engine, 'GET', `/v1/references/${encodeURIComponent(references[0].paper_id)}`)
      assert.ok(detail.files[0].path.startsWith(join(app.dataFolder, 'library', 'pdfs')), detail.files[0].path)
      await app.waitFor(`document.querySelectorAll('[role="option"]').length === 1`, { what: 'the new row' })
    },
  },
]
