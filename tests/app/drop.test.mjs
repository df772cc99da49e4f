// Files dropped on the window from another program: the shell records them, the page hears "fenk:drop" with
// their paths (not WebKit's own drop), can read a dropped file, and never navigates to it.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { dragSource } from './run.mjs'

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))
const xdotool = (...args) => execFileSync('xdotool', args.map(String))

// Drags `files` from a small window at the screen's left edge onto the page at (x, y), with real pointer moves.
async function dropFiles(app, files, x, y) {
  const source = spawn(dragSource(), files, { env: app.env, stdio: 'ignore' })
  try {
    xdotool('search', '--sync', '--onlyvisible', '--name', 'drag-source')
    await sleep(200)
    xdotool('mousemove', 40, 400)
    xdotool('mousedown', 1)
    for (let step = 1; step <= 10; step++) {
      xdotool('mousemove', 40 + ((x - 40) * step) / 10, 400 + ((y - 400) * step) / 10)
      await sleep(30)
    }
    await sleep(200)
    xdotool('mouseup', 1)
    await sleep(300)
  } finally {
    source.kill()
  }
}

export const tests = [
  {
    name: 'a dropped file reaches the page as fenk:drop and can be read, and the page stays',
    async run(app) {
      const file = join(app.env.HOME, 'refs.bib')
      writeFileSync(file, '@article{a, title={T}}\n')
      await app.execute(`
        window.__drops = []
        window.__nativeDrops = 0
        window.__FENK_HOST__.listen('fenk:drop', (payload) => window.__drops.push(payload))
        window.addEventListener('drop', (event) => { if (event.isTrusted) window.__nativeDrops++ }, true)`)
      await dropFiles(app, [file], 300, 150)
      await app.waitFor('window.__drops.length === 1', { what: 'the drop event' })
      const [drop] = await app.execute('return window.__drops')
      assert.deepEqual(drop.paths, [file])
      assert.ok(drop.position.x > 0 && drop.position.y > 0, JSON.stringify(drop.position))
      assert.match(await app.execute('return location.href'), /^fenk-app:\/\/localhost\//)
      assert.equal(await app.execute('return window.__nativeDrops'), 0) // The shell took it, not WebKit.
      const read = await app.invoke('host_read_dropped_file', { path: file })
      assert.deepEqual(read, { ok: true, value: [...Buffer.from('@article{a, title={T}}\n')] })
      assert.deepEqual(await app.invoke('host_read_dropped_file', { path: join(app.env.HOME, 'other.bib') }), {
        ok: false,
        error: 'file not found',
      })
    },
  },
]
