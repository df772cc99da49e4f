// Whole-application tests: starts WebKitWebDriver, which launches the real `fenk` with --automation under the
// current display (run under `xvfb-run -a`), against fresh HOME and XDG folders per test file. Each
// tests/app/*.test.mjs exports `tests`, a list of { name, run(app) } run in order against one running app, and
// may export `environment`, extra variables for that app (or a function of the run's fresh variables that answers
// them, for folders inside the run's own). `node tests/app/run.mjs drop` runs only drop.test.mjs;
// `node tests/app/run.mjs drop 'two files'` only its tests whose names hold "two files".
// Prints "N passed, N failed" on its last line and exits non-zero on a failure.
import assert from 'node:assert/strict'
import { spawn, execFileSync } from 'node:child_process'
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, readlinkSync, writeFileSync, rmSync, existsSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const here = dirname(fileURLToPath(import.meta.url))
const root = resolve(here, '../..')
export const binary = resolve(process.env.FENK_APP_BINARY ?? join(root, 'build/src/fenk'))
const artifacts = join(root, 'build/app-test-artifacts')
const SESSION_TIMEOUT_MS = 20000
// How long a test waits for what it checks: far above what a busy machine needs, as the wait ends when it comes.
const WAIT_MS = 60000
const capabilities = { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } }

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

// What a pointer at the centre of `arguments[0]`'s first match would hit: said when a click there was intercepted.
const coveringElement = `const target = document.querySelector(arguments[0])
  if (!target) return 'nothing: the element is gone'
  const box = target.getBoundingClientRect()
  const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2)
  const name = (e) => e ? e.tagName.toLowerCase() + (e.className && typeof e.className === 'string' ? '.' + e.className.trim().split(/\\s+/).join('.') : '') : 'nothing'
  const path = []
  for (let e = hit; e && path.length < 4; e = e.parentElement) path.push(name(e))
  return path.join(' < ') + ' "' + (hit?.textContent ?? '').slice(0, 80) + '" at ' + JSON.stringify({ x: box.x, y: box.y, width: box.width, height: box.height }) + (target.contains(hit) ? ' (inside the element now)' : '')`

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer()
    server.on('error', fail)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => done(port))
    })
  })
}

// Fresh folders for one run of the app: nothing from an earlier run or from the user's own data.
export function freshEnvironment() {
  const base = mkdtempSync(join(tmpdir(), 'fenk-app-test-'))
  const folders = { HOME: 'home', XDG_DATA_HOME: 'data', XDG_CONFIG_HOME: 'config', XDG_CACHE_HOME: 'cache', XDG_STATE_HOME: 'state', XDG_RUNTIME_DIR: 'runtime' }
  const env = { ...process.env }
  for (const [name, folder] of Object.entries(folders)) {
    env[name] = join(base, folder)
    mkdirSync(env[name], { recursive: true, mode: 0o700 })
  }
  delete env.WEBKIT_INSPECTOR_SERVER
  // The desktop's opener is replaced by one that only records what it was asked to open.
  const bin = join(base, 'bin')
  mkdirSync(bin)
  writeFileSync(join(bin, 'xdg-open'), '#!/bin/sh\nprintf "%s\\n" "$1" >> "$HOME/opened.txt"\n', { mode: 0o755 })
  env.PATH = `${bin}:${env.PATH}`
  return { base, env }
}

// Processes running `binary` whose environment carries this run's HOME: the app and nothing else.
export function appProcesses(home) {
  return processesOf(home, (pid) => readlinkSync(`/proc/${pid}/exe`) === binary)
}

// The engines the app started for this run: processes named fenk-engine whose environment carries its HOME.
export function engineProcesses(home) {
  return processesOf(home, (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'fenk-engine')
}

// The pdflatex processes of this run: they inherit its HOME from the app.
export function pdflatexProcesses(home) {
  return processesOf(home, (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'pdflatex')
}

function processesOf(home, matches) {
  const found = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      if (!matches(entry)) continue
      const environ = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0')
      if (environ.includes(`HOME=${home}`)) found.push(Number(entry))
    } catch {
      // Gone, or not ours to read.
    }
  }
  return found
}

class WebDriver {
  constructor(url) {
    this.url = url
  }

  async request(method, path, body, timeoutMs = 30000) {
    const response = await fetch(this.url + path, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    })
    const reply = await response.json()
    if (!response.ok) throw new Error(`${method} ${path}: ${reply.value?.error}: ${reply.value?.message}`)
    return reply.value
  }
}

// One running app, driven through its WebDriver session.
class App {
  constructor(driver, sessionId, env, name) {
    this.driver = driver
    this.session = `/session/${sessionId}`
    this.env = env
    this.name = name
  }

  // What the app asked the desktop to open, in order.
  opened() {
    const file = join(this.env.HOME, 'opened.txt')
    return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : []
  }

  get dataFolder() {
    return join(this.env.XDG_DATA_HOME, 'com.fenk.desktop')
  }

  execute(script, ...args) {
    return this.driver.request('POST', `${this.session}/execute/sync`, { script, args })
  }

  // `script` gets its arguments and then `done` as the last one.
  executeAsync(script, ...args) {
    return this.driver.request('POST', `${this.session}/execute/async`, { script, args })
  }

  // Calls the host bridge from the page: { ok: true, value } or { ok: false, error }. A slow command (a cold LaTeX
  // compile) gives `timeoutMs`, which also raises the driver's own limit on scripts, 30 s, for the session.
  async invoke(command, args, { timeoutMs } = {}) {
    // Bytes beside a JSON answer (a compile's PDF) come as a list of numbers, as a raw answer does.
    const script = `const withBytesAsLists = (value) => value && typeof value === 'object' && !Array.isArray(value)
         ? Object.fromEntries(Object.entries(value).map(([key, member]) => [key, member instanceof Uint8Array ? Array.from(member) : member]))
         : value
       const [command, args, done] = arguments
       window.__FENK_HOST__.invoke(command, args).then(
         (value) => done({ ok: true, value: value instanceof ArrayBuffer ? Array.from(new Uint8Array(value)) : withBytesAsLists(value) }),
         (error) => done({ ok: false, error: String(error) }))`
    if (timeoutMs === undefined) return this.executeAsync(script, command, args ?? {})
    await this.driver.request('POST', `${this.session}/timeouts`, { script: timeoutMs })
    return this.driver.request('POST', `${this.session}/execute/async`, { script, args: [command, args ?? {}] }, timeoutMs + 5000)
  }

  async waitFor(condition, { timeoutMs = WAIT_MS, what = condition } = {}) {
    const deadline = Date.now() + timeoutMs
    for (;;) {
      if (await this.execute(`return Boolean(${condition})`)) return
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
      await sleep(100)
    }
  }

  waitForSelector(selector, options) {
    return this.waitFor(`document.querySelector(${JSON.stringify(selector)})`, { what: selector, ...options })
  }

  // Reloads the page as a new start would read it, and waits until `readySelector` shows on the new page. The reload
  // is started after the script returns: a page that unloads inside the driver's call fails that call.
  async reload(readySelector) {
    await this.execute('window.beforeReload = true; setTimeout(() => location.reload(), 0); return null')
    const ready = `!window.beforeReload && document.querySelector(${JSON.stringify(readySelector)})`
    const deadline = Date.now() + WAIT_MS
    for (;;) {
      // A check that runs while the old page unloads fails with the frame it ran in; the new page answers the next.
      try {
        if (await this.execute(`return Boolean(${ready})`)) return
      } catch (error) {
        if (!/unload|no such frame|no such execution context/i.test(String(error))) throw error
      }
      if (Date.now() > deadline) throw new Error('timed out waiting for the reloaded page')
      await sleep(100)
    }
  }

  // Types `text` as keys into the element ("\uE007" is Enter), as a user types.
  async type(selector, text) {
    const id = await this.find(selector)
    await this.driver.request('POST', `${this.session}/element/${id}/value`, { text })
  }

  // Clicks, for real, the first element matching `selector` whose text includes `text`, once there is one.
  async clickText(selector, text) {
    const name = `data-test-${Math.random().toString(36).slice(2, 8)}`
    const mark = `const target = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1]))
       target?.setAttribute(arguments[2], '')
       return Boolean(target)`
    const deadline = Date.now() + WAIT_MS
    while (!(await this.execute(mark, selector, text, name))) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${selector} with "${text}"`)
      await sleep(100)
    }
    await this.click(`[${name}]`)
  }

  async find(selector) {
    const element = await this.driver.request('POST', `${this.session}/element`, { using: 'css selector', value: selector })
    return Object.values(element)[0]
  }

  // Clicks, for real, the first element matching `selector` once there is one: the window may still be rendering.
  async click(selector) {
    await this.waitForSelector(selector)
    const id = await this.find(selector)
    try {
      await this.driver.request('POST', `${this.session}/element/${id}/click`, {})
    } catch (error) {
      if (!/intercepted/.test(String(error))) throw error
      throw new Error(`${error.message}; at its centre: ${await this.execute(coveringElement, selector).catch(() => '?')}`)
    }
  }

  // Real pointer `actions` (WebDriver's), then the pointer released.
  async pointer(actions) {
    const mouse = { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' } }
    await this.driver.request('POST', `${this.session}/actions`, { actions: [{ ...mouse, actions }] })
    await this.driver.request('DELETE', `${this.session}/actions`)
  }

  // A real double click at the centre of an element that `execute` returned.
  async doubleClick(element) {
    const press = [
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ]
    const pointer = { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' } }
    const actions = [{ ...pointer, actions: [{ type: 'pointerMove', origin: element, x: 0, y: 0 }, ...press, ...press] }]
    await this.driver.request('POST', `${this.session}/actions`, { actions })
    await this.driver.request('DELETE', `${this.session}/actions`)
  }

  // A PNG of the page as the X server shows it, saved under build/app-test-artifacts; answers its path.
  async screenshot(label) {
    const png = await this.capture()
    mkdirSync(artifacts, { recursive: true })
    const path = join(artifacts, `${this.name}-${label}.png`)
    writeFileSync(path, png)
    return path
  }

  // A PNG of the page's viewport, or of the part of it `selector`'s first match covers, after the next frame is
  // painted. Taken from the X server: WebKitWebDriver's screenshots answer only for a composited page, and the app
  // draws without compositing where there is no GPU. The page fills the window's width below the menu bar.
  async capture(selector = null) {
    await this.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)))')
    const view = await this.execute(`const box = arguments[0] ? document.querySelector(arguments[0]).getBoundingClientRect() : null
      return { width: innerWidth, height: innerHeight, box: box && { x: box.x, y: box.y, width: box.width, height: box.height } }`, selector)
    const window = appWindow(this)
    const frame = windowGeometry(window)
    const scale = Number(frame.WIDTH) / view.width
    const top = Number(frame.HEIGHT) - Math.round(view.height * scale)
    const { x, y, width, height } = view.box ?? { x: 0, y: 0, width: view.width, height: view.height }
    const crop = `${Math.round(width * scale)}x${Math.round(height * scale)}+${Math.round(x * scale)}+${top + Math.round(y * scale)}`
    return execFileSync('import', ['-window', window, '-crop', crop, '+repage', 'png:-'], { maxBuffer: 64 << 20 })
  }

  // Ends the session: the driver closes the window and the app runs its exit path. Answers whether it ended.
  async quit() {
    await this.driver.request('DELETE', this.session, undefined, 15000)
    this.session = null
    const deadline = Date.now() + 10000
    while (appProcesses(this.env.HOME).length > 0) {
      if (Date.now() > deadline) return false
      await sleep(100)
    }
    return true
  }

  // Quits and starts the app again on the same data, as a user reopening it would. An app that already quit by
  // itself leaves only its driver session to end.
  async relaunch() {
    if (appProcesses(this.env.HOME).length === 0) await this.driver.request('DELETE', this.session, undefined, 15000).catch(() => {})
    else assert(await this.quit(), 'the app did not quit')
    const session = await this.driver.request('POST', '/session', { capabilities }, SESSION_TIMEOUT_MS)
    this.session = `/session/${session.sessionId}`
    await this.waitFor('document.readyState === "complete" && window.__FENK_HOST__', { what: 'the page' })
  }
}

// An X window's place and size, as xdotool gives them: X, Y, WIDTH, HEIGHT (strings).
function windowGeometry(window) {
  return Object.fromEntries(execFileSync('xdotool', ['getwindowgeometry', '--shell', window]).toString().trim().split('\n').map((line) => line.split('=')))
}

// Keys pressed as real X keys into the app's window (WebDriver's own key actions go straight into the web view
// and would skip GTK's accelerators).
// The app's main window: the largest of its visible X windows, as a tooltip or a menu is a small window of its own
// that never takes the keys.
export function appWindow(app) {
  const [pid] = appProcesses(app.env.HOME)
  const windows = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).toString().trim().split('\n')
  const area = (window) => {
    const frame = windowGeometry(window)
    return Number(frame.WIDTH) * Number(frame.HEIGHT)
  }
  return windows.length === 1 ? windows[0] : windows.map((window) => [area(window), window]).sort((a, b) => b[0] - a[0])[0][1]
}

export function pressKeys(app, ...keys) {
  execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app)])
  for (const key of keys) execFileSync('xdotool', ['key', '--clearmodifiers', key])
}

// Text typed as real X keys into the app's window, one key every `delay` ms, as a fast typist's burst.
export function typeKeys(app, text, { delay = 15 } = {}) {
  execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app)])
  execFileSync('xdotool', ['type', '--delay', String(delay), text])
}

// A drag with the real pointer through the X server, from `from` to `to` (the page's viewport pixels): it goes
// down, moves there in `steps` steps as a hand does, and lets go at once. Where the viewport lies on the screen is
// found the first time, by moving the pointer over it and reading where the page saw it.
export async function xDrag(app, from, to, { steps = 8 } = {}) {
  const window = appWindow(app)
  execFileSync('xdotool', ['windowfocus', '--sync', window])
  if (!app.viewportOnScreen) {
    const frame = windowGeometry(window)
    const probe = [Number(frame.X) + Math.round(Number(frame.WIDTH) / 2), Number(frame.Y) + Math.round(Number(frame.HEIGHT) / 2)]
    await app.execute(`window.__pointerSeen = null
      window.addEventListener('mousemove', (e) => (window.__pointerSeen = [e.clientX, e.clientY]), { capture: true })`)
    execFileSync('xdotool', ['mousemove', '--sync', String(probe[0] - 9), String(probe[1] - 9)])
    await app.waitFor('window.__pointerSeen', { what: 'the pointer over the page' })
    const before = await app.execute('return window.__pointerSeen')
    execFileSync('xdotool', ['mousemove', '--sync', String(probe[0]), String(probe[1])])
    await app.waitFor(`window.__pointerSeen[0] === ${before[0] + 9} && window.__pointerSeen[1] === ${before[1] + 9}`, { what: 'the pointer to move over the page' })
    const seen = await app.execute('return window.__pointerSeen')
    app.viewportOnScreen = [probe[0] - seen[0], probe[1] - seen[1]]
  }
  const [dx, dy] = app.viewportOnScreen
  const at = ([x, y]) => ['mousemove', '--sync', String(Math.round(x + dx)), String(Math.round(y + dy))]
  const path = Array.from({ length: steps }, (_, i) => [from[0] + ((to[0] - from[0]) * (i + 1)) / steps, from[1] + ((to[1] - from[1]) * (i + 1)) / steps])
  execFileSync('xdotool', [...at(from), 'mousedown', '1', ...path.flatMap((point) => ['sleep', '0.03', ...at(point)]), 'mouseup', '1'])
}

// Opens the File menu with the real pointer through the X server (a click on "File" at the menu bar's left end);
// answers `quit`, which clicks the menu's last item, Quit, as the pointer would.
export async function openFileMenu(app) {
  const [pid] = appProcesses(app.env.HOME)
  const windows = () => execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).toString().trim().split('\n')
  const [main] = windows().slice(-1)
  const frame = windowGeometry(main)
  execFileSync('xdotool', ['mousemove', String(Number(frame.X) + 20), String(Number(frame.Y) + 10), 'click', '1'])
  const deadline = Date.now() + WAIT_MS
  let menu
  while (!(menu = windows().find((window) => window !== main))) {
    if (Date.now() > deadline) throw new Error('the File menu did not open')
    await sleep(50)
  }
  const box = windowGeometry(menu)
  const quit = () => execFileSync('xdotool', ['mousemove', String(Number(box.X) + 30), String(Number(box.Y) + Number(box.HEIGHT) - 12), 'click', '1'])
  return { quit }
}

// Asks the app's window to close as its close button does (tests/app/close_window.c, built once).
export function closeWindow(app) {
  const program = join(root, 'build/app-test-tools/close_window')
  if (!existsSync(program)) {
    mkdirSync(dirname(program), { recursive: true })
    execFileSync('cc', ['-o', program, join(here, 'close_window.c'), '-lX11'])
  }
  const [pid] = appProcesses(app.env.HOME)
  const windows = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).toString().trim().split('\n')
  execFileSync(program, [windows.at(-1)])
}

// A small GTK program that drags the files named on its command line (tests/app/drag_source.c), built once.
export function dragSource() {
  const program = join(root, 'build/app-test-tools/drag_source')
  if (!existsSync(program)) {
    mkdirSync(dirname(program), { recursive: true })
    const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0']).toString().trim().split(/\s+/)
    execFileSync('cc', ['-o', program, join(here, 'drag_source.c'), ...flags])
  }
  return program
}

// Distinct colours in a PNG (ImageMagick): 1 means the image is blank.
export function colourCount(pngPath) {
  return Number(execFileSync('convert', [pngPath, '-format', '%k', 'info:']).toString().trim())
}

async function startDriver(env) {
  const port = await freePort()
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env, detached: true, stdio: ['ignore', 'ignore', 'inherit'] })
  const url = `http://127.0.0.1:${port}`
  const deadline = Date.now() + 10000
  for (;;) {
    try {
      const status = await fetch(url + '/status')
      if (status.ok) break
    } catch {
      // Not listening yet.
    }
    if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start')
    await sleep(50)
  }
  return { process: driver, client: new WebDriver(url) }
}

// Starts the app on fresh HOME and XDG folders under its own WebKitWebDriver, with `environment` added (or a
// function of the fresh variables that answers it), and waits for its page. Answers the app and `end`, which
// ends the session and everything the run started, and removes its folders.
export async function launchApp(name, environment = {}) {
  const { base, env } = freshEnvironment()
  Object.assign(env, typeof environment === 'function' ? environment(env) : environment)
  let driver
  let app
  const end = async () => {
    if (app?.session) await app.driver.request('DELETE', app.session, undefined, 15000).catch(() => {})
    if (driver) {
      try {
        process.kill(-driver.process.pid, 'SIGKILL')
      } catch {
        // Already gone.
      }
    }
    // Nothing of this run may outlive it, even after a failure: the app, its engine, and what they started (a
    // build the app left running keeps writing into the run's folders), all found by the run's HOME.
    for (const pid of processesOf(env.HOME, (pid) => Number(pid) !== process.pid)) {
      try {
        process.kill(pid, 'SIGKILL')
      } catch {
        // Already gone.
      }
    }
    rmSync(base, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 })
  }
  try {
    driver = await startDriver(env)
    const session = await driver.client.request('POST', '/session', { capabilities }, SESSION_TIMEOUT_MS)
    app = new App(driver.client, session.sessionId, env, name)
    await app.waitFor('document.readyState === "complete" && window.__FENK_HOST__', { what: 'the page' })
  } catch (error) {
    await end()
    throw error
  }
  return { app, end }
}

async function runFile(file, named) {
  const name = file.replace(/\.test\.mjs$/, '')
  const imported = await import(pathToFileURL(join(here, file)).href)
  const { environment = {} } = imported
  const tests = imported.tests.filter((test) => !named || test.name.includes(named))
  let passed = 0
  let failed = 0
  let lost = false
  let run
  try {
    run = await launchApp(name, environment)
    for (const test of tests) {
      try {
        await test.run(run.app)
        console.log(`ok   ${name}: ${test.name}`)
        passed++
      } catch (error) {
        console.log(`FAIL ${name}: ${test.name}\n     ${error?.stack ?? error}`)
        // What the window showed when the check gave up.
        const shot = await run.app.screenshot(`failed-${failed}`).catch(() => null)
        if (shot) console.log(`     screenshot: ${shot}`)
        failed++
        lost ||= LOST_WINDOW.test(String(error?.message ?? error))
      }
    }
  } catch (error) {
    console.log(`FAIL ${name}: could not run: ${error?.stack ?? error}`)
    failed++
    lost = true
  } finally {
    await run?.end()
  }
  return { passed, failed, lost }
}

// What the window's driver says when the test never reached the app: the web process died or the session could not
// start. Only those failures run a file again; a failed check never does.
const LOST_WINDOW = /page crash or hang|session not created|ECONNREFUSED|ECONNRESET/

async function main() {
  if (!existsSync(binary)) {
    console.log(`FAIL ${binary} is not built`)
    console.log('0 passed, 1 failed')
    process.exit(1)
  }
  const only = process.argv[2]
  const files = readdirSync(here).filter((file) => file.endsWith('.test.mjs') && (!only || file.includes(only))).sort()
  let passed = 0
  let failed = 0
  for (const file of files) {
    let result = await runFile(file, process.argv[3])
    if (result.failed > 0 && result.lost) {
      console.log(`     ${file}: the window was lost, not a check: running the file once more`)
      result = await runFile(file, process.argv[3])
    }
    passed += result.passed
    failed += result.failed
  }
  console.log(`${passed} passed, ${failed} failed`)
  process.exit(failed === 0 ? 0 : 1)
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main()
