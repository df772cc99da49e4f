// The Venues screen in the real window: a search finds a catalogue venue, the star tracks it, and setting it as a
// manuscript's target reaches the engine's record and the Plan; choosing that manuscript again, or the Plan's venue
// card, takes the target away; a target the engine refuses says so. At 1024 px the list's filter reads on one line
// and the notice names a long manuscript whole.
import assert from 'node:assert/strict'
import { engineCall, waitForEngine } from './engine_calls.mjs'

async function typeInto(app, selector, text) {
  const id = await app.find(selector)
  await app.driver.request('POST', `${app.session}/element/${id}/value`, { text })
}

// Marks the button of a venue card whose text starts with `label`, so `app.click` can reach it.
const markCardButton = (venue, label, mark) => `
  const card = document.querySelector('article[aria-label=${JSON.stringify(JSON.stringify(venue)).slice(1, -1)}]')
  const button = card && [...card.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(${JSON.stringify(label)}))
  if (button) button.setAttribute('${mark}', '')
  return Boolean(button)`

const markMenuItem = (title) => `(() => {
  const item = [...document.querySelectorAll('[role="menu"][aria-label="Set as target venue for"] [role="menuitem"]')]
    .find((i) => i.textContent.trim() === ${JSON.stringify(title)})
  if (item) item.setAttribute('data-test-item', '')
  return Boolean(item)
})()`

// The engine's record of the manuscript once `check` holds for it.
async function eventuallyRecord(engine, id, check, what) {
  const deadline = Date.now() + 10000
  for (;;) {
    const { manuscripts } = await engineCall(engine, 'GET', '/v1/manuscripts')
    const record = manuscripts.find((m) => m.manuscript_id === id)
    if (check(record)) return record
    assert.ok(Date.now() < deadline, `${what}: ${JSON.stringify(record)}`)
    await new Promise((done) => setTimeout(done, 100))
  }
}

const deadlineRow = (title) =>
  `[...document.querySelectorAll('[aria-label="Deadlines"] [role="row"]')].find((row) => row.textContent.includes(${JSON.stringify(title)}))`

async function setTargetFromVenues(app, title) {
  await app.click('button[aria-label="Venues"]')
  await app.waitFor(`document.querySelector('article[aria-label="Neural Computation"]')`, { what: 'the venue card' })
  await app.execute(`document.querySelectorAll('[data-test-target]').forEach((e) => e.removeAttribute('data-test-target'))`)
  assert.ok(await app.execute(markCardButton('Neural Computation', 'Set as target', 'data-test-target')))
  await app.click('[data-test-target]')
  await app.waitFor(markMenuItem(title), { what: 'the manuscript in the menu' })
  await app.click('[data-test-item]')
  await app.execute(`document.querySelector('[data-test-item]')?.removeAttribute('data-test-item')`)
}

export const tests = [
  {
    name: 'a venue is searched, tracked and set as the target of a manuscript',
    async run(app) {
      const engine = await waitForEngine(app)
      const record = await engineCall(engine, 'POST', '/v1/manuscripts', { title: 'Thesis', root: null, status: 'drafting' })
      await app.reload('button[aria-label="Venues"]')

      await app.click('button[aria-label="Venues"]')
      await app.waitForSelector('article[aria-label="Nature"]')
      await typeInto(app, 'input[aria-label="Search venues"]', 'neural computation')
      await app.waitFor(`document.querySelectorAll('article.venue-card').length >= 1 && !document.querySelector('article[aria-label="Nature"]')`, {
        what: 'the search results',
      })
      assert.ok(await app.execute(markCardButton('Neural Computation', 'Track', 'data-test-track')))
      await app.click('[data-test-track]')
      await app.waitFor(`[...document.querySelectorAll('[role="radio"]')].some((r) => r.textContent === 'Tracked 1')`, {
        what: 'one tracked venue',
      })
      const stored = await app.execute(`return JSON.parse(localStorage.getItem('wq.venues.tracked.v1'))`)
      assert.deepEqual(stored.map((venue) => venue.id), ['neural-computation'])

      assert.ok(await app.execute(markCardButton('Neural Computation', 'Set as target', 'data-test-target')))
      await app.click('[data-test-target]')
      await app.waitForSelector('[role="menu"][aria-label="Set as target venue for"] [role="menuitem"]')
      await app.click('[role="menu"][aria-label="Set as target venue for"] [role="menuitem"]')
      await app.waitFor(`document.body.textContent.includes('Set as target for Thesis')`, { what: 'the toast' })
      const deadline = Date.now() + 10000
      for (;;) {
        const { manuscripts } = await engineCall(engine, 'GET', '/v1/manuscripts')
        const thesis = manuscripts.find((m) => m.manuscript_id === record.manuscript_id)
        if (thesis.venue_id === 'neural-computation') {
          assert.equal(thesis.venue_name, 'Neural Computation')
          break
        }
        assert.ok(Date.now() < deadline, `the engine's record has no target: ${JSON.stringify(thesis)}`)
        await new Promise((done) => setTimeout(done, 100))
      }
      console.log(`     screenshot: ${await app.screenshot('venues')}`)

      await app.click('button[aria-label="Plan"]')
      await app.waitFor(`[...document.querySelectorAll('[aria-label="Deadlines"] [role="cell"] button')].some((b) => b.textContent === 'Neural Computation')`, {
        what: 'the target in the Plan',
      })
    },
  },
  {
    name: 'choosing the manuscript that already aims at the venue removes its target, and so does the Plan\'s venue card, with the same notice',
    async run(app) {
      const engine = await waitForEngine(app)
      const { manuscripts } = await engineCall(engine, 'GET', '/v1/manuscripts')
      const thesis = manuscripts.find((m) => m.title === 'Thesis')
      assert.equal(thesis.venue_name, 'Neural Computation', 'the first test set the target')

      await setTargetFromVenues(app, 'Thesis')
      await app.waitFor(`document.body.textContent.includes('Removed target venue from Thesis')`, { what: 'the toast' })
      console.log(`     screenshot: ${await app.screenshot('venues-target-removed')}`)
      await eventuallyRecord(engine, thesis.manuscript_id, (m) => !m.venue_name && !m.venue_id, 'the target stayed')

      await setTargetFromVenues(app, 'Thesis')
      await app.waitFor(`document.body.textContent.includes('Set as target for Thesis')`, { what: 'the toast' })
      await eventuallyRecord(engine, thesis.manuscript_id, (m) => m.venue_name === 'Neural Computation', 'no target')

      await app.click('button[aria-label="Plan"]')
      await app.waitFor(`${deadlineRow('Thesis')}?.querySelector('button[aria-label="Neural Computation"]')`, { what: 'the target in the Plan' })
      await app.click('[aria-label="Deadlines"] button[aria-label="Neural Computation"]')
      await app.waitForSelector('[role="dialog"][aria-label="Venue: Neural Computation"]')
      await app.execute(`[...document.querySelectorAll('[role="dialog"][aria-label="Venue: Neural Computation"] button')]
        .find((b) => b.textContent.trim() === 'Remove target').setAttribute('data-test-remove', '')`)
      const removedNotices = `document.body.textContent.split('Removed target venue from Thesis').length - 1`
      const before = await app.execute(`return ${removedNotices}`)
      await app.click('[data-test-remove]')
      await eventuallyRecord(engine, thesis.manuscript_id, (m) => !m.venue_name && !m.venue_id, 'the Plan left the target')
      await app.waitFor(`${removedNotices} > ${before}`, { what: "the Plan's notice, as Venues gives it" })
      await app.waitFor(`${deadlineRow('Thesis')}?.textContent.includes('Set venue')`, { what: 'the row without a venue' })
      console.log(`     screenshot: ${await app.screenshot('plan-target-removed')}`)
    },
  },
  {
    name: 'a target the engine refuses shows its refusal, never a success',
    async run(app) {
      const engine = await waitForEngine(app)
      const gone = await engineCall(engine, 'POST', '/v1/manuscripts', { title: 'Withdrawn draft', root: null, status: 'drafting' })
      await app.reload('button[aria-label="Plan"]')
      await app.click('button[aria-label="Plan"]')
      await app.waitFor(`document.querySelector('[aria-label="Deadlines"]')?.textContent.includes('Withdrawn draft')`, {
        what: 'the manuscript in the Plan',
      })
      // Removed behind the window's back: the menu still offers the manuscript, which the engine no longer has.
      await engineCall(engine, 'DELETE', `/v1/manuscripts/${gone.manuscript_id}`)

      await app.click('button[aria-label="Venues"]')
      await app.waitForSelector('article[aria-label="Nature"]')
      assert.ok(await app.execute(markCardButton('Nature', 'Set as target', 'data-test-refused')))
      await app.click('[data-test-refused]')
      await app.waitFor(markMenuItem('Withdrawn draft'), { what: 'the manuscript in the menu' })
      await app.click('[data-test-item]')
      await app.waitFor(`document.body.textContent.includes("Couldn't set the target venue — manuscript not found")`, {
        what: 'the refusal',
      })
      assert.equal(await app.execute(`return document.body.textContent.includes('Set as target for Withdrawn draft')`), false)
      console.log(`     screenshot: ${await app.screenshot('venues-refused')}`)
    },
  },
  {
    name: 'at 1024 px "Tracked 1" reads on one line, and a target\'s notices name a long manuscript whole',
    async run(app) {
      const engine = await waitForEngine(app)
      const title = 'kks32-phd-thesis-template'
      await engineCall(engine, 'POST', '/v1/manuscripts', { title, root: null, status: 'drafting' })
      await app.reload('button[aria-label="Venues"]')
      await app.driver.request('POST', `${app.session}/window/rect`, { width: 1024, height: 768 })
      await app.click('button[aria-label="Venues"]')
      if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`)) await app.click('[aria-label="Open Fenk AI"]')
      await app.waitForSelector('[aria-label="Hide Fenk AI"]')
      const tracked = `[...document.querySelectorAll('[role="radio"]')].find((r) => r.textContent.startsWith('Tracked'))`
      await app.waitFor(`${tracked}?.textContent === 'Tracked 1'`, { what: 'the tracked filter' })
      const lines = await app.execute(`const range = document.createRange(); range.selectNodeContents(${tracked})
        return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size`)
      assert.equal(lines, 1, '"Tracked 1" wraps')

      // Chosen twice: the second choice takes the target away again, with the longer notice.
      await setTargetFromVenues(app, title)
      await app.waitFor(`document.body.textContent.includes('Set as target for ${title}')`, { what: 'the first notice' })
      await setTargetFromVenues(app, title)
      const notice = `[...document.querySelectorAll('.notices__text, button.notices__item')].find((n) => n.textContent.includes('Removed target venue from'))`
      await app.waitFor(notice, { what: 'the notice' })
      console.log(`     screenshot: ${await app.screenshot('venues-notice-1024')}`)
      // Widths round to whole pixels each on its own: a pixel apart is not a cut.
      const cut = await app.execute(`const n = ${notice}; return { whole: n.scrollWidth, shown: n.clientWidth, text: n.textContent }`)
      assert.ok(cut.whole <= cut.shown + 1, `the notice "${cut.text}" is cut: ${cut.whole} px of text in ${cut.shown}`)
      await app.driver.request('POST', `${app.session}/window/rect`, { width: 1280, height: 800 })
    },
  },
]
