// The real `codex` and `claude` (pinned in tests/agent-programs) as a user with an API key runs them, against the
// scripted model service on loopback: the app's environment for them, the programs running for a run, and choosing
// one in a panel's model menu.
import { execFileSync } from 'node:child_process'
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

export const programs = join(dirname(fileURLToPath(import.meta.url)), '../../agent-programs/node_modules/.bin')
export const modelKey = 'scripted-model-key'

/// Codex's own configuration naming the service: where it asks, once signed in.
export function configureCodex(home, modelUrl) {
  mkdirSync(join(home, '.codex'), { recursive: true })
  writeFileSync(
    join(home, '.codex', 'config.toml'),
    `model = "gpt-5.4"\nmodel_provider = "scripted"\ncheck_for_update_on_startup = false\n\n[model_providers.scripted]\n` +
      `name = "Scripted"\nbase_url = "${modelUrl}/v1"\nwire_api = "responses"\nrequires_openai_auth = true\nsupports_websockets = false\n`,
  )
}

/// As a user with an API key signs codex in: `codex login --with-api-key`, the key on standard input.
export function signInToCodex(env) {
  execFileSync(join(programs, 'codex'), ['login', '--with-api-key'], { input: `${modelKey}\n`, env, stdio: ['pipe', 'ignore', 'ignore'] })
}

/// The app's `environment` with both programs signed in to the service at `modelUrl`.
export const signedInEnvironment = (modelUrl) => (env) => {
  configureCodex(env.HOME, modelUrl)
  const PATH = `${programs}:${env.PATH}`
  signInToCodex({ ...env, PATH })
  return {
    PATH,
    FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts'),
    ANTHROPIC_BASE_URL: modelUrl,
    ANTHROPIC_API_KEY: modelKey,
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
    DISABLE_AUTOUPDATER: '1',
  }
}

/// The agent programs running for the app of this HOME: their command lines name the pinned package.
export function programsRunning(home) {
  const found = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      if (!readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) continue
      if (readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes('agent-programs')) found.push(Number(entry))
    } catch {
      // Gone meanwhile.
    }
  }
  return found
}

const vendors = { codex: 'OpenAI', claude: 'Anthropic' }
export const providerNames = { codex: 'Codex', claude: 'Claude' }

/// Chooses the program's default model in the panel's model menu.
export async function chooseProgram(app, panel, provider) {
  await app.waitFor(`document.querySelector('${panel} .assistant-model__button')`, { what: 'the model menu' })
  await app.click(`${panel} .assistant-model__button`)
  const item = `document.querySelector('[role="menu"] [role="group"][aria-label="${vendors[provider]}"] [role="menuitemradio"]')`
  await app.waitFor(item, { what: `${providerNames[provider]}'s models`, timeoutMs: 30000 })
  await app.execute(`${item}.click()`)
  await app.waitFor(`document.querySelector('${panel} .assistant-model__button')?.textContent.includes('${providerNames[provider]}')`, { what: `${providerNames[provider]} chosen` })
}
