// The engine under the real window: the shell starts it and reports it ready, the page connects to it, a killed
// engine comes back as a new generation that the page follows, and quitting the app stops it. Once the shell gives
// the engine up, Venues keeps its "try again" through the page's own retries, and "try again" brings the engine back.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, readdirSync, readFileSync, readlinkSync } from 'node:fs'
import { appProcesses, engineProcesses } from './run.mjs'
import { clickAt } from './support/pointer.mjs'

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

async function hostValue(app, command) {
  const answer = await app.invoke(command)
  assert.ok(answer.ok, `${command}: ${answer.error}`)
  return answer.value
}

async function waitForReady(app) {
  const deadline = Date.now() + 20000
  for (;;) {
    const state = await hostValue(app, 'engine_state')
    if (state?.status === 'ready') return state
    if (Date.now() > deadline) throw new Error(`the engine did not become ready: ${JSON.stringify(state)}`)
    await sleep(100)
  }
}

// The fenk-engine processes the app itself started.
function engineChildren(app) {
  const [pid] = appProcesses(app.env.HOME)
  try {
    return execFileSync('pgrep', ['-P', String(pid), '-x', 'fenk-engine']).toString().trim().split('\n').map(Number)
  } catch {
    return [] // pgrep ends with status 1 when nothing matches.
  }
}

// A process is gone once it has no entry, or only a zombie's, in /proc.
function gone(pid) {
  if (!existsSync(`/proc/${pid}`)) return true
  try {
    return /^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, 'utf8'))
  } catch {
    return true
  }
}

// The page asks the engine at `baseUrl` for the manuscripts only once its connection is ready with a client there.
const askedForManuscripts = (baseUrl) =>
  `performance.getEntriesByType('resource').some((entry) => entry.name === ${JSON.stringify(`${baseUrl}/v1/manuscripts`)})`

export const tests = [
  {
    name: 'the engine comes up ready on loopback and the page connects to it',
    async run(app) {
      const state = await waitForReady(app)
      assert.ok(state.generation >= 1, JSON.stringify(state))
      assert.equal((await app.executeAsync('const done = arguments[0]; window.fenk.getEngineStatus().then(done)')).status, 'ready')
      const connection = await hostValue(app, 'engine_connection')
      assert.match(connection.baseUrl, /^http:\/\/127\.0\.0\.1:\d+$/)
      assert.match(connection.token, /^\S{16,}$/)
      assert.equal(connection.state, 'ready')
      const health = await fetch(`${connection.baseUrl}/health`)
      assert.equal(health.status, 200)
      assert.equal((await health.json()).ready, true)
      assert.equal(engineChildren(app).length, 1)
      await app.waitFor(askedForManuscripts(connection.baseUrl), { what: 'the page to ask the engine for its manuscripts' })
    },
  },
  {
    name: 'the engine holds none of the shell\'s files open',
    async run(app) {
      await waitForReady(app)
      const [engine] = engineChildren(app)
      const open = readdirSync(`/proc/${engine}/fd`).map((fd) => {
        try {
          return readlinkSync(`/proc/${engine}/fd/${fd}`)
        } catch {
          return '' // closed meanwhile
        }
      })
      const shells = open.filter((target) => target.endsWith('fenk.log') || target.startsWith(app.env.XDG_RUNTIME_DIR))
      assert.deepEqual(shells, [], open.join('\n'))
    },
  },
  {
    name: 'a killed engine restarts as a higher generation and the page reconnects to the new one',
    async run(app) {
      const before = await waitForReady(app)
      const old = await hostValue(app, 'engine_connection')
      await app.waitFor(askedForManuscripts(old.baseUrl), { what: 'the page to ask the engine for its manuscripts' })
      await app.execute(`
        window.__engineEvents = []
        window.fenk.onEngineStatus((event) => window.__engineEvents.push(event))`)
      // A record the page has not seen: it shows in the rail only when the page asks a new engine for the list.
      const created = await fetch(`${old.baseUrl}/v1/manuscripts`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${old.token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ title: 'Kept through the crash', root: null }),
      })
      assert.equal(created.status, 200)
      const railEntry = 'nav[aria-label="Sections"] button[aria-label="Kept through the crash"]'
      assert.equal(await app.execute(`return document.querySelector('${railEntry}')`), null)

      const [killed] = engineChildren(app)
      process.kill(killed, 'SIGKILL')
      await app.waitFor(
        `(() => {
           const events = window.__engineEvents
           const restarting = events.findIndex((event) => event.status === 'restarting')
           return restarting >= 0 && events.slice(restarting).some((event) => event.status === 'ready' && event.generation > ${before.generation})
         })()`,
        { timeoutMs: 20000, what: 'engine:status restarting and then ready with a higher generation' },
      )
      const after = await waitForReady(app)
      assert.ok(after.generation > before.generation, `${after.generation} after ${before.generation}`)
      const fresh = await hostValue(app, 'engine_connection')
      assert.notEqual(fresh.token, old.token)
      assert.ok(gone(killed), `the killed engine ${killed} is still there`)
      const children = engineChildren(app)
      assert.equal(children.length, 1)
      assert.notEqual(children[0], killed)

      // The page dropped its client on "restarting" and made one for the new engine on "ready".
      await app.waitForSelector(railEntry, { what: 'the rail to list the manuscript from the new engine' })
      assert.ok(await app.execute(`return ${askedForManuscripts(fresh.baseUrl)}`))
    },
  },
  {
    name: 'once the shell gives the engine up, "try again" stays in Venues through the page\'s own retries, and brings the engine back',
    async run(app) {
      // Killed each time it is ready, until the shell stops restarting it.
      for (let state = await waitForReady(app); state.status !== 'failed'; ) {
        const killed = state.generation
        process.kill(engineChildren(app)[0], 'SIGKILL')
        for (const deadline = Date.now() + 30000; ; await sleep(100)) {
          state = await hostValue(app, 'engine_state')
          if ((state.status === 'ready' && state.generation > killed) || state.status === 'failed') break
          if (Date.now() > deadline) throw new Error(`the engine neither came back nor was given up: ${JSON.stringify(state)}`)
        }
      }
      await app.click('button[aria-label="Venues"]')
      const alert = `[...document.querySelectorAll('[role="alert"]')].find((a) => a.textContent.startsWith('Venue discovery is unavailable'))`
      await app.waitFor(alert, { what: 'the notice with its "try again"' })
      // Each retry of the page asks the shell for the engine's state: two of them, and the notice never waited anew.
      const waiting = `[...document.querySelectorAll('.keep-alive:not([hidden]) .kit-empty__title')].some((title) => /^Loading\\.*$/.test(title.textContent))`
      await app.execute(`window.__asked = 0
        const ask = window.fenk.getEngineStatus
        window.fenk.getEngineStatus = (...args) => (window.__asked++, ask(...args))
        window.__noticeWaited = false
        window.__watchNotice = setInterval(() => { if (${waiting}) window.__noticeWaited = true }, 20)`)
      await app.waitFor('window.__asked >= 2', { what: 'two retries of the page' })
      await app.waitFor(alert, { what: 'the notice after the retries' })
      assert.equal(await app.execute('clearInterval(window.__watchNotice); return window.__noticeWaited'), false, 'the notice went back to "Loading"')
      await clickAt(app, `[...(${alert}).querySelectorAll('button')].find((b) => b.textContent === 'try again')`)
      await waitForReady(app)
      await app.waitFor(`!(${alert})`, { what: 'the notice gone once the engine is back' })
    },
  },
  {
    name: 'quitting the app leaves no engine behind',
    async run(app) {
      const engines = engineProcesses(app.env.HOME)
      assert.equal(engines.length, 1)
      assert.ok(await app.quit(), 'the app did not quit')
      assert.deepEqual(engineProcesses(app.env.HOME), [])
      assert.ok(gone(engines[0]), `engine ${engines[0]} is still there`)
    },
  },
]
