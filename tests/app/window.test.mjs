// The window "main" as configured: its size, its smallest size, and its colour where the page paints nothing.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync } from 'node:fs'
import { join } from 'node:path'
import { colourCount } from './run.mjs'

export const tests = [
  {
    name: 'the window opens at 1280 × 800 and cannot be made smaller than 960 × 640',
    async run(app) {
      const rect = await app.driver.request('GET', `${app.session}/window/rect`)
      assert.equal(rect.width, 1280)
      assert.ok(rect.height >= 800 && rect.height < 860, `height ${rect.height}`) // The menu bar comes on top.
      assert.deepEqual(await app.execute('return [innerWidth, innerHeight]'), [1280, 800])
      const shrunk = await app.driver.request('POST', `${app.session}/window/rect`, { width: 400, height: 300 })
      assert.ok(shrunk.width >= 960 && shrunk.height >= 640, JSON.stringify(shrunk))
      const inner = await app.execute('return [innerWidth, innerHeight]')
      assert.ok(inner[0] >= 960 && inner[1] >= 640, JSON.stringify(inner))
    },
  },
  {
    name: 'where the page paints nothing the window shows #1C1C1E',
    async run(app) {
      await app.execute(`document.documentElement.style.setProperty('display', 'none', 'important')`)
      const screenshot = await app.screenshot('background')
      assert.equal(colourCount(screenshot), 1, `${screenshot} is not one colour`)
      const pixel = execFileSync('convert', [screenshot, '-format', '%[hex:p{10,10}]', 'info:']).toString().trim()
      assert.match(pixel, /^1C1C1E/i)
    },
  },
  {
    name: 'the page keeps its local storage from one run to the next, in the application data folder',
    async run(app) {
      await app.execute(`localStorage.setItem('fenk.test.v1', 'kept')`)
      await app.relaunch()
      assert.equal(await app.execute(`return localStorage.getItem('fenk.test.v1')`), 'kept')
      assert.ok(existsSync(join(app.dataFolder, 'webview')), 'no web view data in the application data folder')
    },
  },
]
