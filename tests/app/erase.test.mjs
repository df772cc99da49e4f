// "Delete all local data" in the real window: a reference, a review note and an assistant conversation carry a
// marker, a folder is opened, a PDF is picked in the native file dialog; right after the erase, and after a normal
// quit, no file under the app's data folder holds the marker, only the folder's version history (which the erase
// keeps, as the folder itself) still names it, and the desktop's list of recently used files never had the PDF.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, existsSync, readdirSync, readFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { filesHolding } from './support/files.mjs'
import { call, seedProject } from './support/project.mjs'

// GTK's file dialog keeps its own settings; in memory here, as the test machine runs no settings service.
export const environment = (env) => ({
  FENK_ENGINE_SCRIPTED_AGENT: '1',
  FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts'),
  GSETTINGS_BACKEND: 'memory',
})

const MARKER = 'Zqxwvquokka'
const fixture = resolve(fileURLToPath(import.meta.url), '../../../engine/tests/fixtures/three-pages.pdf')
const settings = '[role="dialog"][aria-label="Settings"]'
const panel = '[data-testid="assistant-panel"]'

// Picks `path` in the app's own GTK file dialog, typed into its location field as a user would.
async function pickInDialog(app, path) {
  // Started from the page and read back later: the driver's own wait for a script does not outlast the dialog.
  await app.execute(`window.__picked = null
    window.__FENK_HOST__.invoke('library_pick_pdfs', {}).then(
      (value) => { window.__picked = { ok: true, value } },
      (error) => { window.__picked = { ok: false, error: String(error) } })`)
  const xdotool = (...args) => execFileSync('xdotool', args, { timeout: 15000 }).toString().trim()
  const [dialog] = xdotool('search', '--sync', '--onlyvisible', '--name', '^Import PDFs$').split('\n')
  xdotool('windowfocus', '--sync', dialog)
  // Pauses for the location field to open and for its completion to settle, as a person's typing would allow.
  xdotool('key', '--clearmodifiers', 'ctrl+l', 'sleep', '0.5')
  xdotool('type', '--delay', '10', path)
  xdotool('sleep', '0.8', 'key', '--clearmodifiers', 'Return')
  await app.waitFor('window.__picked !== null', { what: 'the dialog to answer' })
  assert.deepEqual(await app.execute('return window.__picked'), { ok: true, value: [path] })
}

const buttonByText = (scope, text) => `[...document.querySelectorAll('${scope} button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`

export const tests = [
  {
    name: 'the erase leaves none of the erased text, and no list of the opened folders, readable in the data folder',
    async run(app) {
      const engine = await waitForEngine(app)
      await engineCall(engine, 'POST', '/v1/references', { paper_id: 'p-marker', title: `${MARKER} reference`, abstract: `On ${MARKER}` })
      const review = await engineCall(engine, 'POST', '/v1/reviews', { title: 'Submission 7' })
      await engineCall(engine, 'PATCH', `/v1/reviews/${review.review_id}`, { notes: `My note: ${MARKER}` })
      const root = await seedProject(app, [{ relPath: 'main.tex', content: 'Hello\n' }])
      await call(app, 'project_save_version', { root, label: 'First' })

      await app.click('[aria-label="Open Fenk AI"]')
      await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)
      await app.type(`${panel} textarea[aria-label="Message"]`, `Tell me about ${MARKER}\uE007`)
      await app.waitFor(`document.querySelector('${panel}')?.innerText.includes('No language model ran.')`, { what: 'the answer' })
      assert.ok(filesHolding(app.dataFolder, MARKER).length > 0)
      // The web view writes the page's records to its storage files a little later: the chat's copy is there first.
      const inWebView = () => filesHolding(app.dataFolder, MARKER).filter((path) => path.startsWith('webview'))
      const deadline = Date.now() + 20000
      while (inWebView().length === 0) {
        assert.ok(Date.now() < deadline, 'the chat never reached the web view\'s storage files')
        await new Promise((done) => setTimeout(done, 200))
      }
      console.log(`     in the web view's files: ${inWebView().join(', ')}`)
      const picked = join(app.env.HOME, `${MARKER} paper.pdf`)
      copyFileSync(fixture, picked)
      await pickInDialog(app, picked)

      await app.click('button[aria-label="Profile"]')
      await app.waitForSelector('[role="dialog"][aria-label="Profile"] [role="menuitem"]')
      await app.execute(`[...document.querySelectorAll('[role="menuitem"]')].find((item) => item.textContent === 'Settings').click()`)
      await app.waitForSelector(settings)
      await app.execute(`${buttonByText(settings, 'Delete all local data')}.click()`)
      await app.type(`${settings} input[aria-label="Type DELETE to confirm"]`, 'DELETE')
      console.log(`     screenshot: ${await app.screenshot('erase-panel')}`)
      await app.execute(`window.__beforeErase = true; ${buttonByText(settings, 'Erase everything')}.click()`)
      await app.waitFor('!window.__beforeErase && document.readyState === "complete" && window.__FENK_HOST__', { what: 'the page to reload', timeoutMs: 30000 })
      // Right after the erase, not only once the web view has closed its storage at quit.
      assert.deepEqual(filesHolding(app.dataFolder, MARKER), [])
      assert.ok(await app.quit(), 'the app did not quit')

      assert.deepEqual(filesHolding(app.dataFolder, MARKER), [])
      assert.deepEqual(filesHolding(app.dataFolder, root).filter((path) => !path.startsWith('history/')), [])
      assert.ok(existsSync(join(root, 'main.tex')), 'the manuscript folder stays')
      assert.ok(readdirSync(join(app.dataFolder, 'history')).length > 0, 'its version history stays')
      const recent = join(app.env.XDG_DATA_HOME, 'recently-used.xbel')
      assert.ok(!existsSync(recent) || !readFileSync(recent, 'utf8').includes(MARKER), 'the picked PDF is among the recently used files')
    },
  },
]
