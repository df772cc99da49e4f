// Settings in the real window: opened from the profile menu, a switch changed there is still on after the app
// is quit and started again, and the About card shows the capabilities of the engine the shell launched.
import assert from 'node:assert/strict'
import { waitForEngine } from './engine_calls.mjs'
import { openSettingsOn } from './support/ui.mjs'

const dialog = '[role="dialog"][aria-label="Settings"]'
const digest = `[...document.querySelectorAll('${dialog} [role="switch"]')].find((s) => document.getElementById(s.getAttribute('aria-labelledby'))?.textContent === 'Weekly email digest')`

export const tests = [
  {
    name: 'a switch changed in Settings stays changed after the app is started again',
    async run(app) {
      await openSettingsOn(app, 'Notifications')
      assert.equal(await app.execute(`return ${digest}.getAttribute('aria-checked')`), 'false')
      await app.execute(`${digest}.setAttribute('data-test-digest', '')`)
      await app.click('[data-test-digest]')
      await app.waitFor(`${digest}.getAttribute('aria-checked') === 'true'`, { what: 'the digest switch to turn on' })
      await app.click(`${dialog} button[aria-label="Close settings"]`)
      await app.waitFor(`!document.querySelector('${dialog}')`, { what: 'the dialog to close' })

      await app.relaunch()
      await openSettingsOn(app, 'Notifications')
      assert.equal(await app.execute(`return ${digest}.getAttribute('aria-checked')`), 'true')
      await app.click(`${dialog} button[aria-label="Close settings"]`)
      await app.waitFor(`!document.querySelector('${dialog}')`, { what: 'the dialog to close' })
    },
  },
  {
    name: 'About lists the launched engine\'s capabilities and says where questions go',
    async run(app) {
      await waitForEngine(app)
      await openSettingsOn(app, 'About')
      await app.waitForSelector('[aria-label="Engine capabilities"] li')
      const rows = await app.execute(`return [...document.querySelectorAll('[aria-label="Engine capabilities"] li')].map((row) => row.textContent)`)
      assert.deepEqual(rows, ['Embeddings (semantic retrieval)off', 'Retrieval indexon', 'Chat streamingon', 'Rerankingoff'])
      const local = await app.execute(`return document.querySelector('.settings__local')?.textContent`)
      assert.equal(local, 'Runs locally — your library and drafts stay on this machine; questions go to your own Codex or Claude account.')
    },
  },
]
