// The menu bar's accelerators, pressed as real keys through the X server (WebDriver's own key actions go
// straight into the web view and would skip GTK): a key press that fires a menu item reaches the renderer as
// menu:command once, and the page does not also receive the key.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { appProcesses } from './run.mjs'

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

function pressKeys(app, ...keys) {
  const [pid] = appProcesses(app.env.HOME)
  const windows = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).toString().trim().split('\n')
  const window = windows.at(-1)
  execFileSync('xdotool', ['windowfocus', '--sync', window])
  for (const key of keys) execFileSync('xdotool', ['key', '--clearmodifiers', key])
}

export const tests = [
  {
    name: 'Ctrl+B and Ctrl+Alt+B send their menu commands once and never reach the page',
    async run(app) {
      await app.execute(`
        window.__menuSeen = []
        window.__keysSeen = []
        window.__FENK_HOST__.listen('menu:command', (id) => window.__menuSeen.push(id))
        window.addEventListener('keydown', (event) => window.__keysSeen.push(event.key), true)`)
      pressKeys(app, 'ctrl+b', 'ctrl+alt+b', 'x')
      await app.waitFor('window.__keysSeen.includes("x")', { what: 'the plain key' })
      await sleep(200)
      assert.deepEqual(await app.execute('return window.__menuSeen'), ['toggle-left-panel', 'toggle-right-panel'])
      assert.deepEqual(await app.execute('return window.__keysSeen.filter((key) => key.toLowerCase() === "b")'), [])
    },
  },
]
