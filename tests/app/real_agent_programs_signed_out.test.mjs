// The real `codex` and `claude` (pinned in tests/agent-programs) installed but not signed in, as on a new machine:
// Settings names each program's own sign-in command, the assistant's composer says what to run and offers no model,
// and the engine refuses a question for either.
import assert from 'node:assert/strict'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { waitForEngine } from './engine_calls.mjs'
import { openLibraryAssistant, openSettingsOn } from './support/ui.mjs'

const here = dirname(fileURLToPath(import.meta.url))

export const environment = (env) => ({
  PATH: `${join(here, '../agent-programs/node_modules/.bin')}:${env.PATH}`,
  ANTHROPIC_API_KEY: '',
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
  DISABLE_AUTOUPDATER: '1',
})

export const tests = [
  {
    name: "Settings and the composer say how to sign in to each program, and a question for either is refused",
    async run(app) {
      const engine = await waitForEngine(app)
      await openSettingsOn(app, 'AI assistant')
      const dialog = `document.querySelector('[role="dialog"][aria-label="Settings"]')`
      for (const hint of ['Sign in: run `codex login`', 'Sign in: run `claude auth login`'])
        await app.waitFor(`${dialog}?.innerText.includes(${JSON.stringify(hint)})`, { what: hint, timeoutMs: 30000 })
      console.log(`     screenshot: ${await app.screenshot('signed-out-settings')}`)
      await app.click('[role="dialog"][aria-label="Settings"] button[aria-label="Close settings"]')

      const panel = `document.querySelector('${await openLibraryAssistant(app)}')`
      await app.waitFor(`${panel}?.querySelector('.assistant-composer__warning')?.textContent.includes('Sign in: run')`, { what: 'the sign-in warning', timeoutMs: 30000 })
      assert.ok(await app.execute(`return ${panel}.querySelector('textarea[aria-label="Message"]').disabled`), 'the composer takes a question')
      console.log(`     screenshot: ${await app.screenshot('signed-out-panel')}`)

      for (const [provider, name] of [['codex', 'Codex'], ['claude', 'Claude']]) {
        const reply = await fetch(`${engine.baseUrl}/v1/agent/sessions/chat-plan-1/messages`, {
          method: 'POST',
          headers: { Authorization: `Bearer ${engine.token}`, 'Content-Type': 'application/json' },
          body: JSON.stringify({ provider, prompt: 'hello', turnId: `t-${provider}` }),
        })
        assert.equal(reply.status, 503)
        assert.equal((await reply.json()).detail, `${name} is not available: it is not signed in`)
      }
    },
  },
]
