// Quitting while the assistant answers: the shell stops its engine at once, and the engine's copy of the
// conversation still holds the question and the part of the answer that had arrived, marked as cut short.
import assert from 'node:assert/strict'
import { waitForEngine } from './engine_calls.mjs'

export const environment = { FENK_ENGINE_SCRIPTED_AGENT: '1' }

const panel = '[data-testid="assistant-panel"]'
const panelText = (text) => `document.querySelector('${panel}')?.innerText.includes(${JSON.stringify(text)})`
const interrupted = '⚠️ stream interrupted: the engine stopped before the answer was complete'

async function openLibraryAssistant(app) {
  await waitForEngine(app)
  await app.click('button[aria-label="Library"]')
  await app.waitForSelector('[aria-label="Open Fenk AI"], [aria-label="Hide Fenk AI"]')
  if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`))
    await app.click('[aria-label="Open Fenk AI"]')
  await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)
}

export const tests = [
  {
    name: 'an answer cut short by quitting comes back from the engine with its question, marked interrupted',
    async run(app) {
      await openLibraryAssistant(app)
      const id = await app.find(`${panel} textarea[aria-label="Message"]`)
      await app.driver.request('POST', `${app.session}/element/${id}/value`, { text: '[[script:slow]] What is in my library?\uE007' })
      await app.waitFor(panelText('You asked:'), { what: 'part of the answer' })
      // A second more of the answer, written to the engine's transcript as it streams.
      await new Promise((done) => setTimeout(done, 1000))

      await app.relaunch()
      // As when the page was gone before it could keep its own copy: only the engine's is left.
      await app.execute(`for (const key of Object.keys(localStorage)) if (key.startsWith('wq.chat.')) localStorage.removeItem(key)`)
      await openLibraryAssistant(app)
      await app.waitFor(panelText(interrupted), { what: 'the interrupted answer' })
      assert.ok(await app.execute(`return ${panelText('[[script:slow]] What is in my library?')}`), 'the question is gone')
      assert.ok(await app.execute(`return ${panelText('You asked:')}`), 'the part of the answer that arrived is gone')
      assert.ok(!(await app.execute(`return ${panelText('takes about ten seconds to arrive.')}`)), 'the answer came whole')
      await app.screenshot('interrupted-answer')
    },
  },
]
