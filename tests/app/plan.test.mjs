// The Plan in the real window: a manuscript made on disk shows in the deadline list, the heat map draws today's
// cell from its saved version read through the host (the history's first version is the project as it was found,
// not writing), and the status pill's menu changes the engine's record.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

async function call(app, command, args) {
  const answer = await app.invoke(command, args)
  assert.ok(answer.ok, `${command}: ${answer.error}`)
  return answer.value
}

const row = (title) =>
  `[...document.querySelectorAll('[aria-label="Deadlines"] [role="row"]')].find((row) => row.textContent.includes(${JSON.stringify(title)}))`
const todayCell = `[...document.querySelectorAll('.heatmap [role="img"]')].find((cell) => cell.getAttribute('aria-label').includes('· Today'))`

export const tests = [
  {
    name: 'a manuscript with a saved version shows in the Plan with today\'s activity, and its status changes from the pill',
    async run(app) {
      const engine = await waitForEngine(app)
      const { root } = await call(app, 'project_create', { name: 'Thesis' })
      await call(app, 'project_seed_files', { root, files: [{ relPath: 'main.tex', content: 'one\ntwo\n' }] })
      await call(app, 'project_save_version', { root, label: 'As found' })
      await call(app, 'project_write', { root, relPath: 'main.tex', content: 'one\ntwo\nthree\n' })
      await call(app, 'project_save_version', { root, label: 'First draft' })
      const record = await engineCall(engine, 'POST', '/v1/manuscripts', { title: 'Thesis', root, status: 'drafting' })

      // The record was made behind the app's back: a reload reads it the way a new start would.
      await app.reload('button[aria-label="Plan"]')
      await app.click('button[aria-label="Plan"]')
      await app.waitFor(row('Thesis'), { what: 'the manuscript in the deadline list' })
      await app.waitFor(`${todayCell}?.getAttribute('aria-label').includes('1 saved version. 1 file changed · +1 / -0')`, {
        what: "today's heat map cell counting the one version written",
      })

      await app.execute(`${row('Thesis')}.querySelector('[aria-label="Status: Drafting"]').setAttribute('data-test-pill', '')`)
      await app.click('[data-test-pill]')
      await app.waitForSelector('[role="menuitemradio"]')
      await app.execute(`[...document.querySelectorAll('[role="menuitemradio"]')].find((item) => item.textContent === 'Submitted').setAttribute('data-test-submitted', '')`)
      await app.click('[data-test-submitted]')
      await app.waitFor(`${row('Thesis')}.querySelector('[aria-label="Status: Submitted"]')`, { what: 'the pill showing Submitted' })
      const { manuscripts } = await engineCall(engine, 'GET', '/v1/manuscripts')
      assert.equal(manuscripts.find((m) => m.manuscript_id === record.manuscript_id).status, 'submitted')
      console.log(`     screenshot: ${await app.screenshot('plan')}`)
    },
  },
]
