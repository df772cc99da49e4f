// The venue finder in the real window with the engine's scripted provider: opened from a manuscript's venue in
// the Plan, it lists the agent's venues, and the one set as the target replaces the old venue with its deadline.
import assert from 'node:assert/strict'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { buttonNamed as button, clickButton } from './support/ui.mjs'

export const environment = { FENK_ENGINE_SCRIPTED_AGENT: '1' }

const TITLE = 'Sparse attention [[script:venue-edge]]'
const dialog = '[role="dialog"][aria-label="Set venue by AI"]'
const row = `[...document.querySelectorAll('[aria-label="Deadlines"] [role="row"]')].find((row) => row.textContent.includes(${JSON.stringify(TITLE)}))`

export const tests = [
  {
    name: "the finder opened from a manuscript's venue sets the agent's venue and its deadline as the target",
    async run(app) {
      const engine = await waitForEngine(app)
      const record = await engineCall(engine, 'POST', '/v1/manuscripts', { title: TITLE, root: null, status: 'drafting' })
      await engineCall(engine, 'PATCH', `/v1/manuscripts/${record.manuscript_id}`, { venue_name: 'Old Venue' })

      // The record was made behind the app's back: a reload reads it the way a new start would.
      await app.reload('button[aria-label="Plan"]')
      await app.click('button[aria-label="Plan"]')
      await clickButton(app, row, 'Old Venue')
      await clickButton(app, 'document', 'Set venue by AI')
      await app.waitFor(`document.querySelectorAll('${dialog} .venue-finder__card').length === 3`, { what: 'three candidate cards' })
      console.log(`     screenshot: ${await app.screenshot('venue-finder')}`)

      const journal = `[...document.querySelectorAll('${dialog} .venue-finder__card')].find((card) => card.textContent.includes('Scripted Journal'))`
      await clickButton(app, journal, 'Set as target')
      await app.waitFor(`!document.querySelector('${dialog}')`, { what: 'the dialog to close' })
      await app.waitFor(button(row, 'Scripted Journal'), { what: 'the new venue in the deadline list' })
      const { manuscripts } = await engineCall(engine, 'GET', '/v1/manuscripts')
      const stored = manuscripts.find((m) => m.manuscript_id === record.manuscript_id)
      assert.deepEqual(
        [stored.venue_name, stored.deadline, stored.deadline_source, stored.deadline_source_url],
        ['Scripted Journal', '2030-06-30', 'venue', 'https://cfp.example.org/scripted-journal'],
      )
    },
  },
]
