// A question asked in the real window against the same agent program started by hand, side by side: from Enter in
// the Library assistant's composer until the program's first request reaches the model, against from starting the
// program by hand (the command line, environment, folder and tool configuration the engine gave it, copied from a
// turn the engine keeps waiting meanwhile) until its first request. Both programs, `codex` and `claude` (pinned in
// tests/agent-programs), against the scripted model service on loopback; each round asks in a new chat and
// alternates which side goes first, after one warm-up round. The library holds two indexed PDFs that answer the
// question, so the window's turn searches them and sends their passages, as a Library question does. Prints medians
// and the ratio; not a test.
// Usage, after a build with FENK_SETUP_TESTS=1:
//   xvfb-run -a node tests/app/bench/assistant_turn.bench.mjs [rounds] [codex,claude]
import { spawn } from 'node:child_process'
import { copyFileSync, readFileSync, readdirSync, readlinkSync } from 'node:fs'
import { loadavg } from 'node:os'
import { join } from 'node:path'
import { startModelEndpoint } from '../../agents/model_endpoint.mjs'
import { engineCall, waitForEngine } from '../engine_calls.mjs'
import { engineProcesses, launchApp } from '../run.mjs'
import { chooseProgram, programsRunning, signedInEnvironment } from '../support/agent_programs.mjs'
import { openLibraryAssistant } from '../support/ui.mjs'

const rounds = Math.max(1, Number(process.argv[2] ?? 5))
const TURN_TIMEOUT_MS = 120000

const asked = [] // { at, text }: when each request for an answer reached the model, and its last user message.
const model = await startModelEndpoint({
  onRequest: ({ path, body }) => {
    if (path !== '/v1/messages' && path !== '/v1/responses') return
    const users = (body.messages ?? body.input ?? []).filter((message) => message.role === 'user')
    const content = users.at(-1)?.content ?? ''
    const text = typeof content === 'string' ? content : content.map((part) => part.text ?? '').join('\n')
    asked.push({ at: Date.now(), text })
  },
})

const papers = [
  ['Designing BibTeX styles', '/usr/share/doc/texlive-doc/bibtex/base/btxhak.pdf'],
  ['BibTeXing', '/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf'],
]
const question = (side, round, provider) => `${side} question ${round}: how does BibTeX sort the entries of a bibliography, ${provider}?`

// A library paper with its PDF stored and indexed.
async function addPaper(app, engine, title, pdf) {
  const { paper } = await engineCall(engine, 'POST', '/v1/references', { title })
  const source = join(app.env.HOME, `${paper.paper_id}.pdf`)
  copyFileSync(pdf, source)
  const stored = await app.invoke('library_store_pdf', { paperId: paper.paper_id, sourcePath: source })
  if (!stored.ok) throw new Error(stored.error)
  await engineCall(engine, 'POST', '/v1/index/paper', { paper_id: paper.paper_id, file_path: stored.value.path, background: false })
}

const spawned = [] // Per window turn: Enter → the engine started the program, ms.
const sleep = (ms) => new Promise((done) => setTimeout(done, ms))
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

async function firstAsked(question, since) {
  for (const deadline = Date.now() + TURN_TIMEOUT_MS; Date.now() < deadline; await sleep(5)) {
    const found = asked.find((request) => request.at >= since && request.text.includes(question))
    if (found) return found.at
  }
  throw new Error(`the model was never asked "${question}"`)
}

// The process of a program the engine started, as a user would start it by hand: its arguments, environment and
// folder.
function commandOf(pid) {
  const split = (file) => readFileSync(`/proc/${pid}/${file}`, 'utf8').split('\0').filter(Boolean)
  const env = Object.fromEntries(split('environ').map((entry) => [entry.slice(0, entry.indexOf('=')), entry.slice(entry.indexOf('=') + 1)]))
  return { argv: split('cmdline'), env, cwd: readlinkSync(`/proc/${pid}/cwd`) }
}

const parentOf = (pid) => Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1])

// When the engine next starts a program after `since`: the first child of it that runs one.
async function programStarted(engine, known, since) {
  for (const deadline = since + TURN_TIMEOUT_MS; Date.now() < deadline; await sleep(5)) {
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry) || known.has(Number(entry))) continue
      try {
        if (parentOf(entry) === engine && readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes('agent-programs')) return Date.now()
      } catch {
        // Gone meanwhile.
      }
    }
  }
  throw new Error('the engine started no program')
}

// A turn the engine keeps running, its model request held open: while it waits, its tool endpoint and the tool
// configuration it wrote stay valid for the same program started by hand. Answers the command and a stop.
async function heldTurn(app, engine, provider) {
  const conversation = `chat-plan-bench-${provider}`
  const headers = { Authorization: `Bearer ${engine.token}`, 'Content-Type': 'application/json' }
  await fetch(`${engine.baseUrl}/v1/agent/sessions`, { method: 'POST', headers, body: JSON.stringify({ conversationId: conversation }) })
  const since = Date.now()
  const stream = fetch(`${engine.baseUrl}/v1/agent/sessions/${conversation}/messages`, {
    method: 'POST',
    headers: { ...headers, Accept: 'text/event-stream' },
    body: JSON.stringify({ provider, prompt: `[[model:hold]] Wait, ${provider}.`, turnId: `hold-${provider}` }),
  }).then((reply) => reply.text())
  await firstAsked(`Wait, ${provider}.`, since)
  const pids = programsRunning(app.env.HOME)
  const root = pids.find((pid) => !pids.includes(parentOf(pid)))
  return {
    pids,
    command: commandOf(root),
    async stop() {
      await fetch(`${engine.baseUrl}/v1/agent/sessions/${conversation}/interrupt`, { method: 'POST', headers, body: '{}' })
      await stream.catch(() => {})
    },
  }
}

// Programs other than the held turn's: a turn or a title run still going.
async function othersEnded(app, held) {
  for (const deadline = Date.now() + TURN_TIMEOUT_MS; Date.now() < deadline; await sleep(100))
    if (programsRunning(app.env.HOME).every((pid) => held.pids.includes(pid))) return
  throw new Error('a program did not end')
}

async function inWindow(app, panel, held, question) {
  await app.click(`${panel} button[aria-label="New chat"]`)
  await app.waitFor(`document.querySelector('${panel} button[aria-label="Send"]') && !document.querySelector('${panel} [data-role="user"]')`, { what: 'a new chat' })
  await app.type(`${panel} textarea[aria-label="Message"]`, question)
  await app.execute(`const field = document.querySelector('${panel} textarea[aria-label="Message"]')
    field.addEventListener('keydown', (event) => { if (event.key === 'Enter') window.__enterAt = Date.now() }, { capture: true, once: true })
    return null`)
  const since = Date.now()
  const [engine] = engineProcesses(app.env.HOME)
  const started = programStarted(engine, new Set(programsRunning(app.env.HOME)), since)
  await app.type(`${panel} textarea[aria-label="Message"]`, '\uE007')
  const reached = await firstAsked(question, since)
  if (!asked.some((request) => request.at >= since && request.text.includes(question) && request.text.includes('[e1] ')))
    throw new Error('the window asked without the library passages')
  const enter = await app.execute('return window.__enterAt')
  spawned.push((await started) - enter)
  await app.waitFor(`document.querySelector('${panel} button[aria-label="Send"]')`, { what: 'the answer to end', timeoutMs: TURN_TIMEOUT_MS })
  // The chat's title run follows its first answer: let it end before the next side starts.
  await firstAsked('Give a SHORT title', since).catch(() => {})
  await othersEnded(app, held)
  return reached - enter
}

async function byHand(app, held, question) {
  const { argv, env, cwd } = held.command
  const started = Date.now()
  // Its output is read as a terminal would read it.
  const program = spawn(argv[0], argv.slice(1), { env, cwd, stdio: ['pipe', 'pipe', 'pipe'] })
  program.stdout.resume()
  program.stderr.resume()
  program.stdin.end(question)
  const exited = new Promise((done) => program.on('exit', done))
  const reached = await firstAsked(question, started)
  await exited
  await othersEnded(app, held)
  return reached - started
}

const { app, end } = await launchApp('assistant-turn-bench', signedInEnvironment(`http://127.0.0.1:${model.port}`))
try {
  const engine = await waitForEngine(app)
  console.log(`load average at start: ${loadavg().map((load) => load.toFixed(2)).join(' ')}; median of ${rounds} rounds`)
  console.log(`${''.padEnd(8)}${'by hand'.padStart(10)}${'window'.padStart(10)}${'ratio'.padStart(8)}   (Enter → first model request, ms)`)
  for (const [title, pdf] of papers) await addPaper(app, engine, title, pdf)
  await app.reload('button[aria-label="Library"]')
  const panel = await openLibraryAssistant(app)
  for (const provider of (process.argv[3] ?? 'codex,claude').split(',')) {
    await chooseProgram(app, panel, provider)
    const held = await heldTurn(app, engine, provider)
    const times = { window: [], hand: [] }
    try {
      for (let round = 0; round <= rounds; round++) {
        const sides = [
          ['window', () => inWindow(app, panel, held, question('Window', round, provider))],
          ['hand', () => byHand(app, held, question('Hand', round, provider))],
        ]
        if (round % 2 === 1) sides.reverse()
        for (const [side, measure] of sides) {
          const ms = await measure()
          if (round > 0) times[side].push(ms) // Round 0 warms both up.
        }
      }
    } finally {
      await held.stop()
    }
    const [hand, window] = [median(times.hand), median(times.window)]
    console.log(`${provider.padEnd(8)}${String(hand).padStart(10)}${String(window).padStart(10)}${(window / hand).toFixed(2).padStart(8)}`)
    console.log(`${''.padEnd(8)}by hand ${times.hand.join(' ')}; window ${times.window.join(' ')}; Enter → program started ${spawned.splice(0).slice(1).join(' ')}`)
  }
  console.log(`load average at end: ${loadavg().map((load) => load.toFixed(2)).join(' ')}`)
} finally {
  await end()
  model.server.close()
  process.exit(0)
}
