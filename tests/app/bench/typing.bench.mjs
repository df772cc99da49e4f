// Typing in the real window against a plain text field on the same page: a burst of real X keys, one every 15 ms
// (xdotool, as a fast typist), into the review notes, the thesis editor (the continuous manuscript view of a
// thesis with included chapters) at its first chapter's end ("thesis") and inside it, at the end of its line 4
// with the rest of the chapter below ("inside": every key there is highlighted again up to the end of what the
// editor shows), and a plain <textarea> added to the page, rounds alternating which goes first.
// For each: how long after the last key was sent the field held the whole burst, as the bench's polling found it
// and as the page itself recorded it (so the polling, which runs on the page's thread too, is seen to cost both
// fields alike). Every field is typed into a second after its screen showed and its caret was placed, so what is
// measured is typing, not a screen still settling. Then the same with a key every 100 ms. Prints medians, each
// field's ratio to the plain field, and the CPU the page's process (all its threads) spent from the first key to the
// field holding the last; not a test.
// Usage, after a build: xvfb-run -a node tests/app/bench/typing.bench.mjs [rounds]
import { execFileSync } from 'node:child_process'
import { readdirSync, readFileSync } from 'node:fs'
import { loadavg } from 'node:os'
import { join } from 'node:path'
import { engineCall, waitForEngine } from '../engine_calls.mjs'
import { appProcesses, launchApp } from '../run.mjs'
import { openProject, seedProject } from '../support/project.mjs'
import { thesis } from '../support/thesis.mjs'

const rounds = Math.max(1, Number(process.argv[2] ?? 5))
const BURST = 'The second experiment lacks a baseline and its seeds.' // 52 keys
const SLOW = 'Quokkas were counted at dawn on each transect of the island for three summers in a row, twice a day.' // 100 keys
const sleep = (ms) => new Promise((done) => setTimeout(done, ms))
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
// The page's process: the app's web process, whose every thread (drawing included) counts.
const webProcessOf = (pid) =>
  readdirSync('/proc').find((entry) => {
    if (!/^\d+$/.test(entry)) return false
    try {
      const [head, rest] = readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')
      return head.endsWith('(WebKitWebProces') && rest.split(' ')[1] === String(pid)
    } catch {
      return false // Gone meanwhile.
    }
  })
const cpuMs = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')
  return (Number(fields[11]) + Number(fields[12])) * 10
}

// What each field holds, read from the page, and how to put the caret at its end.
const fields = {
  plain: {
    select: `document.querySelector('#bench-plain')`,
    text: `document.querySelector('#bench-plain').value`,
  },
  notes: {
    select: `document.querySelector('textarea[aria-label="Review notes"]')`,
    text: `document.querySelector('textarea[aria-label="Review notes"]').value`,
  },
  thesis: {
    select: `document.querySelector('.wq-concat .cm-content[aria-label="Edit chapters/introduction.tex"]')`,
    // The editor's own text, not what the browser has put on screen before the editor took it in.
    text: `document.querySelector('.wq-concat .cm-content[aria-label="Edit chapters/introduction.tex"]').cmTile.root.view.state.doc.toString()`,
  },
}
fields.inside = { ...fields.thesis, line: 4 }
const names = Object.keys(fields)
const perField = () => Object.fromEntries(names.map((field) => [field, []]))

// Types `text` as real keys, one every `delay` ms, at the end of `field`; answers the milliseconds from the last key
// sent until the field held all of it.
async function typeInto(app, field, text, delay) {
  const { select, text: read, line } = fields[field]
  const before = await app.execute(`const field = ${select}
    field.focus()
    if (field.tagName === 'TEXTAREA') field.setSelectionRange(field.value.length, field.value.length)
    else {
      const { state } = field.cmTile.root.view
      const at = arguments[1] === null ? state.doc.length : state.doc.line(arguments[1]).to
      field.cmTile.root.view.dispatch({ selection: { anchor: at }, scrollIntoView: true })
    }
    // When the field first holds the burst, by the page's own clock: after each change the editor takes in.
    window.benchHeld = null
    const held = () => { if (window.benchHeld === null && (${read}).includes(arguments[0])) window.benchHeld = Date.now() }
    if (field.tagName === 'TEXTAREA') field.oninput = held
    else {
      const view = field.cmTile.root.view
      const update = view.benchUpdate ??= view.update
      view.update = function (transactions) { update.call(this, transactions); held() }
    }
    return ${read}`, text, line ?? null)
  await sleep(1000)
  const [pid] = appProcesses(app.env.HOME)
  const windows = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).toString().trim().split('\n')
  execFileSync('xdotool', ['windowfocus', '--sync', windows.at(-1)])
  const web = webProcessOf(pid)
  const cpuBefore = cpuMs(web)
  execFileSync('xdotool', ['type', '--delay', String(delay), text])
  const sent = Date.now()
  const deadline = sent + 60000
  while (!(await app.execute(`return (${read}).includes(arguments[0])`, text))) {
    if (Date.now() > deadline) throw new Error(`${field}: the keys never all arrived`)
    await sleep(10)
  }
  const lag = Date.now() - sent
  const cpu = cpuMs(web) - cpuBefore
  const held = await app.execute('return window.benchHeld')
  // Back as it was, so every round types into the same field.
  await app.execute(`const field = ${select}
    if (field.tagName === 'TEXTAREA') { field.select(); document.execCommand('insertText', false, arguments[0]) }
    else { const view = field.cmTile.root.view; view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] } }) }`, before)
  await sleep(1000)
  return { lag, page: held - sent, cpu }
}

async function main() {
  const { app, end } = await launchApp('typing-bench', (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') }))
  try {
    await app.driver.request('POST', `${app.session}/timeouts`, { script: 60000 })
    const engine = await waitForEngine(app)
    // The thesis, open in its workspace.
    const root = await seedProject(app, thesis(), 'Thesis')
    await openProject(app, root)
    await app.waitFor(`${fields.thesis.select}`, { what: 'the thesis', timeoutMs: 60000 })
    // A review, its notes open.
    await engineCall(engine, 'POST', '/v1/reviews', { title: 'Submission 7' })
    await app.reload('button[aria-label="Reviews"]')
    const reviewNotes = async () => {
      await app.click('button[aria-label="Reviews"]')
      const row = `[...document.querySelectorAll('.kit-side-row')].find((row) => row.textContent.includes('Submission 7'))`
      await app.waitFor(row, { what: 'the review' })
      await app.execute(`${row}.click()`)
      await app.waitFor(fields.notes.select, { what: 'the notes' })
    }
    const thesisEditor = async () => {
      await openProject(app, root)
      await app.waitFor(`${fields.thesis.select}?.offsetParent`, { what: 'the thesis', timeoutMs: 60000 })
    }
    // The plain field on top of whatever shows, in the same page.
    await app.execute(`const plain = document.createElement('textarea')
      plain.id = 'bench-plain'
      plain.style = 'position: fixed; right: 16px; bottom: 16px; width: 320px; height: 80px; z-index: 1000'
      document.body.append(plain)`)

    const screens = { plain: null, notes: reviewNotes, thesis: thesisEditor, inside: thesisEditor }
    for (const [label, text, delay, count] of [['burst of 52 keys at 15 ms', BURST, 15, rounds], ['100 keys at 100 ms', SLOW, 100, Math.min(rounds, 2)]]) {
      const lags = perField()
      const pages = perField()
      const cpus = perField()
      const record = (field, { lag, page, cpu }) => {
        lags[field].push(lag)
        pages[field].push(page)
        cpus[field].push(cpu)
      }
      for (let round = 0; round < count; round++) {
        const order = round % 2 === 0 ? ['notes', 'thesis', 'inside'] : ['inside', 'thesis', 'notes']
        for (const field of order) {
          await screens[field]()
          // The plain field beside each, on the same screen and right after it.
          record(field, await typeInto(app, field, text, delay))
          record('plain', await typeInto(app, 'plain', text, delay))
        }
      }
      const plain = median(lags.plain)
      console.log(`${label}, ${count} rounds, load ${loadavg()[0].toFixed(1)}: last key to the field holding it, median (all)`)
      for (const field of names) {
        const ratio = field === 'plain' ? '' : `  ratio to plain ${(median(lags[field]) / Math.max(plain, 1)).toFixed(2)}`
        console.log(`  ${field.padEnd(7)} ${String(median(lags[field])).padStart(5)} ms  (${lags[field].join(', ')})${ratio}`)
      }
      // Negative: the page held it before xdotool had returned.
      console.log(`  as the page recorded it: ${names.map((field) => `${field} ${median(pages[field])} ms (${pages[field].join(', ')})`).join('; ')}`)
      // What the burst cost the page's process, drawing included, until the field held it.
      console.log(`  page process CPU: ${names.map((field) => `${field} ${median(cpus[field])} ms (${cpus[field].join(', ')})`).join('; ')}`)
    }
  } finally {
    await end()
  }
}

main().catch((error) => {
  console.error(error)
  process.exitCode = 1
})
