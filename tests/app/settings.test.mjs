// Settings in the real window: opened from the profile menu, a switch changed there is still on after the app
// is quit and started again, and the About card shows the capabilities of the engine the shell launched. A name
// typed in a burst right before another section or Close is clicked is kept to the last key.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { waitForEngine } from './engine_calls.mjs'
import { appWindow, pageOrigin, screenPoint } from './support/pointer.mjs'
import { busyLoops } from './support/typing.mjs'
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
  {
    name: 'a name typed in a burst right before another section or Close is clicked is kept to the last key',
    async run(app) {
      const field = `document.querySelector('${dialog} input[aria-label="Your name"]')`
      await app.execute(`window.__keyTargets = []
        addEventListener('keydown', (event) => event.key.length === 1 && window.__keyTargets.push(event.target.getAttribute?.('aria-label') ?? event.target.className), true)`)
      const section = (name) => `[...document.querySelectorAll('${dialog} nav button')].find((b) => b.textContent.startsWith('${name}'))`
      for (const [target, name] of [
        [section('Notifications'), 'Professor Wilhelmina Wombat'],
        [`document.querySelector('${dialog} button[aria-label="Close settings"]')`, 'Doctor Quentin Quokka'],
      ]) {
        if (await app.execute(`return Boolean(document.querySelector('${dialog}'))`)) await app.click(`${dialog} button[aria-label="Close settings"]`)
        await app.waitFor(`!document.querySelector('${dialog}')`, { what: 'Settings closed' })
        await openSettingsOn(app, 'Account')
        await app.execute(`${field}.focus(); ${field}.select(); window.__keyTargets = []`)
        const [x, y] = await screenPoint(app, await pageOrigin(app), target)
        const stopLoad = busyLoops(4)
        try {
          execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', '--delay', '15', '--args', '1', name, 'mousemove', String(x), String(y), 'click', '1'])
          await app.waitFor(`window.__keyTargets.length === ${name.length} && !${field}`, { what: 'the keys handled and the field left' })
        } finally {
          stopLoad()
        }
        if (await app.execute(`return Boolean(document.querySelector('${dialog}'))`)) await app.click(`${dialog} button[aria-label="Close settings"]`)
        await app.waitFor(`!document.querySelector('${dialog}')`, { what: 'Settings closed' })
        await openSettingsOn(app, 'Account')
        assert.equal(await app.execute(`return ${field}.value`), name)
        assert.deepEqual([...new Set(await app.execute('return window.__keyTargets'))], ['Your name'])
      }
      await app.click(`${dialog} button[aria-label="Close settings"]`)
    },
  },
]
