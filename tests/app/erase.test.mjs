// "Delete all local data" in the real window: a reference, a review note and an assistant conversation carry a
// marker, a folder is opened; after the erase and a normal quit no file under the app's data folder holds the
// marker, and only the folder's version history (which the erase keeps, as the folder itself) still names it.
import assert from 'node:assert/strict'
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs'
import { join, relative } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { call, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_ENGINE_SCRIPTED_AGENT: '1', FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const MARKER = 'Zqxwvquokka'
const settings = '[role="dialog"][aria-label="Settings"]'
const panel = '[data-testid="assistant-panel"]'

// Files under `folder` whose bytes hold `text`, relative to the folder. The running app's databases come and go
// (a write-ahead log is removed when its database closes), so a file gone since the listing holds nothing.
function filesHolding(folder, text) {
  const found = []
  for (const name of readdirSync(folder)) {
    const path = join(folder, name)
    try {
      const status = statSync(path)
      if (status.isDirectory()) found.push(...filesHolding(path, text).map((inner) => join(name, inner)))
      else if (status.isFile() && readFileSync(path).includes(text)) found.push(relative(folder, path))
    } catch (error) {
      if (error.code !== 'ENOENT') throw error
    }
  }
  return found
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

      await app.click('button[aria-label="Profile"]')
      await app.waitForSelector('[role="dialog"][aria-label="Profile"] [role="menuitem"]')
      await app.execute(`[...document.querySelectorAll('[role="menuitem"]')].find((item) => item.textContent === 'Settings').click()`)
      await app.waitForSelector(settings)
      await app.execute(`${buttonByText(settings, 'Delete all local data')}.click()`)
      await app.type(`${settings} input[aria-label="Type DELETE to confirm"]`, 'DELETE')
      console.log(`     screenshot: ${await app.screenshot('erase-panel')}`)
      await app.execute(`window.__beforeErase = true; ${buttonByText(settings, 'Erase everything')}.click()`)
      await app.waitFor('!window.__beforeErase && document.readyState === "complete" && window.__FENK_HOST__', { what: 'the page to reload', timeoutMs: 30000 })
      assert.ok(await app.quit(), 'the app did not quit')

      assert.deepEqual(filesHolding(app.dataFolder, MARKER), [])
      assert.deepEqual(filesHolding(app.dataFolder, root).filter((path) => !path.startsWith('history/')), [])
      assert.ok(existsSync(join(root, 'main.tex')), 'the manuscript folder stays')
      assert.ok(readdirSync(join(app.dataFolder, 'history')).length > 0, 'its version history stays')
    },
  },
]
