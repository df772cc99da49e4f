// The real `codex` and `claude` (pinned in tests/agent-programs) installed but not signed in, as on a new machine:
// Settings names each program's own sign-in command, the assistant's composer says what to run and where to look
// again, and the engine refuses a question for either. Then the user signs in from a terminal while Fenk runs (with
// an API key, to a scripted model service on loopback), presses Refresh, and picks each program's model from the
// composer's menu.
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startModelEndpoint } from '../agents/model_endpoint.mjs'
import { waitForEngine } from './engine_calls.mjs'
import { configureCodex, modelKey, programs, signInToCodex } from './support/agent_programs.mjs'
import { openLibraryAssistant, openSettingsOn } from './support/ui.mjs'

const model = await startModelEndpoint()
const modelUrl = `http://127.0.0.1:${model.port}`

export const environment = (env) => {
  configureCodex(env.HOME, modelUrl) // Where codex would ask; it does not sign it in.
  return {
    PATH: `${programs}:${env.PATH}`,
    ANTHROPIC_BASE_URL: modelUrl,
    ANTHROPIC_API_KEY: '',
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
    DISABLE_AUTOUPDATER: '1',
  }
}

const dialog = `document.querySelector('[role="dialog"][aria-label="Settings"]')`
const warning = (panel) => `document.querySelector('${panel} .assistant-composer__warning')?.textContent ?? ''`

// As a user signs in from a terminal: codex with its API key on standard input, claude with the key in its settings.
function signInFromTerminal(env) {
  signInToCodex(env)
  mkdirSync(join(env.HOME, '.claude'), { recursive: true })
  writeFileSync(join(env.HOME, '.claude', 'settings.json'), JSON.stringify({ env: { ANTHROPIC_API_KEY: modelKey } }))
}

export const tests = [
  {
    name: "Settings and the composer say how to sign in to each program, and a question for either is refused",
    async run(app) {
      const engine = await waitForEngine(app)
      await openSettingsOn(app, 'AI assistant')
      for (const hint of ['Sign in: run `codex login`', 'Sign in: run `claude auth login`'])
        await app.waitFor(`${dialog}?.innerText.includes(${JSON.stringify(hint)})`, { what: hint, timeoutMs: 30000 })
      console.log(`     screenshot: ${await app.screenshot('signed-out-settings')}`)
      await app.click('[role="dialog"][aria-label="Settings"] button[aria-label="Close settings"]')

      const panel = await openLibraryAssistant(app)
      await app.waitFor(`(${warning(panel)}).includes('Sign in: run')`, { what: 'the sign-in warning', timeoutMs: 30000 })
      assert.match(await app.execute(`return ${warning(panel)}`), /^Sign in: run `(codex login|claude auth login)`, then Refresh in Settings → AI assistant$/)
      assert.ok(await app.execute(`return document.querySelector('${panel} textarea[aria-label="Message"]').disabled`), 'the composer takes a question')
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
  {
    name: 'signed in from a terminal while Fenk runs, a Refresh offers both programs in the model menu',
    async run(app) {
      signInFromTerminal(app.env)
      await openSettingsOn(app, 'AI assistant')
      await app.click('[role="dialog"][aria-label="Settings"] button[aria-label="Refresh local agent status"]')
      await app.waitFor(`[...${dialog}.querySelectorAll('.settings__list-row')].filter((row) => row.textContent.endsWith('Ready')).length === 2`, { what: 'both programs ready', timeoutMs: 60000 })
      await app.click('[role="dialog"][aria-label="Settings"] button[aria-label="Close settings"]')

      const panel = await openLibraryAssistant(app)
      await app.waitFor(`!(${warning(panel)})`, { what: 'the sign-in warning gone', timeoutMs: 30000 })
      for (const [vendor, name] of [['Anthropic', 'Claude'], ['OpenAI', 'Codex']]) {
        await app.click(`${panel} .assistant-model__button`)
        const item = `document.querySelector('[role="menu"] [role="group"][aria-label="${vendor}"] [role="menuitemradio"]')`
        await app.waitFor(item, { what: `${name}'s models in the menu`, timeoutMs: 30000 })
        console.log(`     screenshot: ${await app.screenshot(`signed-in-menu-${name}`)}`)
        await app.execute(`${item}.click()`)
        await app.waitFor(`document.querySelector('${panel} .assistant-model__button')?.textContent.includes('${name}')`, { what: `${name} chosen` })
        await app.waitFor(`document.querySelector('${panel} button[aria-label="Send"]')`, { what: 'the composer ready' })
        await app.type(`${panel} textarea[aria-label="Message"]`, `Hello from ${name}?\uE007`)
        await app.waitFor(`document.querySelector('${panel}').innerText.includes('Scripted answer: Hello from ${name}?')`, { what: `${name}'s answer`, timeoutMs: 90000 })
        await app.waitFor(`document.querySelector('${panel} button[aria-label="Send"]')`, { what: `${name}'s answer to end`, timeoutMs: 60000 })
      }
    },
  },
]
