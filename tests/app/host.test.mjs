// The host under the real window: the page loads from the stored assets under its policy, the command bridge
// answers and refuses, events reach the page, a second launch hands over, and the app quits cleanly.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { binary, colourCount } from './run.mjs'

function launchAgain(env) {
  return new Promise((done, fail) => {
    const second = spawn(binary, ['/some/file.tex'], { env, stdio: 'ignore' })
    const timer = setTimeout(() => {
      second.kill('SIGKILL')
      fail(new Error('the second launch did not end'))
    }, 10000)
    second.on('exit', (code) => {
      clearTimeout(timer)
      done(code)
    })
  })
}

export const tests = [
  {
    name: 'a bridge call round-trips and answers the app identity',
    async run(app) {
      assert.deepEqual(await app.invoke('plugin:app|version'), { ok: true, value: '0.1.0' })
      assert.deepEqual(await app.invoke('plugin:app|name'), { ok: true, value: 'Fenk' })
      assert.deepEqual(await app.invoke('plugin:app|identifier'), { ok: true, value: 'com.fenk.desktop' })
    },
  },
  {
    name: 'operations the capability does not grant, and unknown commands, are refused with their texts',
    async run(app) {
      const cases = [
        ['plugin:window|set_title', 'Command plugin:window|set_title not allowed by ACL'],
        ['plugin:webview|create_webview', 'Command plugin:webview|create_webview not allowed by ACL'],
        ['plugin:fs|read_file', 'Command plugin:fs|read_file not allowed by ACL'],
        ['plugin:updater|check', 'updates are not supported in this build'],
        ['no_such_command', 'Command no_such_command not found'],
      ]
      for (const [command, error] of cases) assert.deepEqual(await app.invoke(command, { title: 'x' }), { ok: false, error }, command)
    },
  },
  {
    name: 'a command called without a body reads as one without keys',
    async run(app) {
      const answer = await app.executeAsync(`
        const done = arguments[0]
        fetch('ipc://localhost/project_tree', { method: 'POST' }).then((r) => r.text()).then(done, (error) => done(String(error)))`)
      assert.equal(answer, 'invalid args `root` for command `project_tree`: command project_tree missing required key root')
    },
  },
  {
    name: 'events reach the page and stop after unlisten',
    async run(app) {
      const received = await app.executeAsync(`
        const done = arguments[0]
        const seen = []
        const unlisten = window.__FENK_HOST__.listen('test:ping', (payload) => seen.push(payload))
        window.__FENK_HOST__.invoke('plugin:event|emit', { event: 'test:ping', payload: { n: 1, text: 'é\\u2028' } })
          .then(() => new Promise((wait) => setTimeout(wait, 200)))
          .then(() => { unlisten(); return window.__FENK_HOST__.invoke('plugin:event|emit', { event: 'test:ping', payload: 2 }) })
          .then(() => new Promise((wait) => setTimeout(wait, 200)))
          .then(() => done(seen), (error) => done(String(error)))`)
      assert.deepEqual(received, [{ n: 1, text: 'é\u2028' }])
    },
  },
  {
    name: 'the page carries the content-security policy: no inline script runs',
    async run(app) {
      const result = await app.executeAsync(`
        const done = arguments[0]
        const script = document.createElement('script')
        script.textContent = 'window.__inlineRan = true'
        document.head.appendChild(script)
        fetch('/index.html').then((r) => done({ policy: r.headers.get('content-security-policy'), ran: window.__inlineRan === true }),
          (error) => done({ error: String(error) }))`)
      assert.equal(result.ran, false)
      assert.match(result.policy, /script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+;/)
      assert.match(result.policy, /connect-src 'self' ipc: http:\/\/ipc\.localhost http:\/\/127\.0\.0\.1:\* https: blob: data: wss: ws:\/\/localhost:\* ws:\/\/127\.0\.0\.1:\*;/)
    },
  },
  {
    name: 'a second launch hands over to the running instance and ends with status 0',
    async run(app) {
      assert.equal(await launchAgain(app.env), 0)
      assert.deepEqual(await app.invoke('plugin:app|name'), { ok: true, value: 'Fenk' })
    },
  },
  {
    name: 'the window shows a painted page',
    async run(app) {
      const screenshot = await app.screenshot('window')
      assert.ok(colourCount(screenshot) > 1, `${screenshot} is blank`)
    },
  },
  {
    name: 'the app quits cleanly when the session ends and has written its log',
    async run(app) {
      assert.ok(await app.quit(), 'the app was still running after its window closed')
      const log = join(app.dataFolder, 'logs', 'fenk.log')
      assert.ok(existsSync(log), `${log} is missing`)
      assert.match(readFileSync(log, 'utf8'), /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[[\w:]+\]\[(INFO|WARN|ERROR)\] /m)
    },
  },
]
