// Quitting while the assistant answers: the shell stops its engine at once, and after a relaunch the question and
// the part of the answer that had arrived come back marked as cut off, with Continue to go on. The page's own copy
// of the conversation is used when it has one; the engine's copy stands in when it has none.
import assert from 'node:assert/strict'
import { engineCall, waitForEngine } from './engine_calls.mjs'

export const environment = { FENK_ENGINE_SCRIPTED_AGENT: '1' }

const panel = '[data-testid="assistant-panel"]'
const panelText = (text) => `document.querySelector('${panel}')?.innerText.includes(${JSON.stringify(text)})`
const banner = `[...document.querySelectorAll('${panel} .assistant-banner')].find((b) => b.textContent.includes('Response interrupted.'))`

async function openLibraryAssistant(app) {
  await waitForEngine(app)
  await app.click('button[aria-label="Library"]')
  await app.waitForSelector('[aria-label="Open Fenk AI"], [aria-label="Hide Fenk AI"]')
  if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`))
    await app.click('[aria-label="Open Fenk AI"]')
  await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)
}

// Whether one of the engine's conversations holds `text` in an answer: it writes an answer as it streams, a little
// behind the page.
async function engineKeeps(engine, text) {
  const { conversations } = await engineCall(engine, 'GET', '/v1/agent/conversations')
  for (const { id } of conversations) {
    const { messages } = await engineCall(engine, 'GET', `/v1/agent/conversations/${encodeURIComponent(id)}/transcript`)
    if (messages.some((message) => message.role === 'assistant' && message.text.includes(text))) return true
  }
  return false
}

// Asks a slow question, quits while its answer streams, once the engine has written the part shown, and starts the
// app again.
async function quitWhileAnswering(app, question) {
  await openLibraryAssistant(app)
  await app.click(`${panel} [aria-label="New chat"]`)
  await app.type(`${panel} textarea[aria-label="Message"]`, `[[script:slow]] ${question}\uE007`)
  const shown = `You asked: “${question}”`
  await app.waitFor(panelText(shown), { what: 'part of the answer' })
  const engine = await waitForEngine(app)
  for (const deadline = Date.now() + 20000; !(await engineKeeps(engine, shown)); ) {
    assert.ok(Date.now() < deadline, "the engine's transcript never held the part of the answer shown")
    await new Promise((done) => setTimeout(done, 100))
  }
  await app.relaunch()
}

async function expectCutOff(app, question, mark) {
  await openLibraryAssistant(app)
  await app.waitFor(panelText(mark), { what: 'the mark of the cut-off answer' })
  assert.ok(await app.execute(`return ${panelText(`[[script:slow]] ${question}`)}`), 'the question is gone')
  assert.ok(await app.execute(`return ${panelText(`You asked: “${question}”`)}`), 'the part of the answer that arrived is gone')
  assert.ok(!(await app.execute(`return ${panelText('takes about ten seconds to arrive.')}`)), 'the answer came whole')
  await app.waitFor(banner, { what: 'the Response interrupted banner' })
}

export const tests = [
  {
    name: 'an answer cut short by quitting comes back marked as cut off, and Continue goes on with it',
    async run(app) {
      await quitWhileAnswering(app, 'What is in my library?')
      await expectCutOff(app, 'What is in my library?', 'stream interrupted')
      await app.screenshot('interrupted-answer')

      await app.execute(`${banner}.querySelector('button').setAttribute('data-test-continue', '')`)
      await app.click('[data-test-continue]')
      await app.waitFor(`${panelText('You asked: “Continue.”.')} && !document.querySelector('${panel} [aria-label="Stop"]')`, {
        what: 'the continued answer',
      })
      await app.waitFor(`!${banner}`, { what: 'the banner gone' })
      const questions = await app.execute(`return document.querySelectorAll('${panel} [data-role="user"]').length`)
      assert.equal(questions, 1, 'Continue showed a question of its own')
    },
  },
  {
    name: "with only the engine's copy of the conversation left, the cut-off answer comes back marked, with Continue",
    async run(app) {
      await quitWhileAnswering(app, 'Which papers cite each other?')
      // As when the page was gone before it could keep its own copy: only the engine's is left.
      await app.execute(`for (const key of Object.keys(localStorage)) if (key.startsWith('wq.chat.')) localStorage.removeItem(key)`)
      await app.relaunch()
      await expectCutOff(app, 'Which papers cite each other?', 'stream interrupted: the engine stopped before the answer was complete')
    },
  },
]
