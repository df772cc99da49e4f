// Reviews in the real window: a new review whose PDF comes from the native picker (scripted through
// FENK_E2E_PICK_PDFS) is stored by the shell and indexed by the engine (the import tray saying it went to the
// review, not the library), and its status changes from the pill; a due date typed into the new-review dialog is
// stored and shown as a date; with the assistant open, in a small window and at a large interface zoom, the
// submissions' titles and a long status of the user's stay readable in the list and the timeline. Notes typed in a
// burst right before another review or Back is clicked reach their review to the last key, and a title typed so
// right before Create is stored whole. A review open when the engine is killed is open again once it is back, and
// the notes typed just before reach the new engine. Ctrl+Z and Ctrl+Shift+Z take back and bring back what was typed
// in the dialog's title and in the notes, and the notes store each step.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { appWindow, engineProcesses, pressKeys, typeKeys } from './run.mjs'
import { pageOrigin, screenPoint } from './support/pointer.mjs'

const fixture = resolve(fileURLToPath(import.meta.url), '../../../engine/tests/fixtures/three-pages.pdf')

export function environment(env) {
  const picked = join(env.HOME, 'Submission 12.pdf')
  copyFileSync(fixture, picked)
  return { FENK_E2E_PICK_PDFS: picked }
}

export const tests = [
  {
    name: 'a new review with a picked PDF is stored, indexed and opened, and its status changes from the pill',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Reviews"]')
      await app.waitFor(`document.body.textContent.includes('No reviews yet')`, { what: 'the empty Reviews list' })

      // What the import tray says about the PDF, which may come and go by itself before it is read.
      await app.execute(`window.__tray = new Set()
        window.__trayHeadlines = new Set()
        window.__trayWatch = new MutationObserver(() => {
          document.querySelectorAll('.import-tray__task').forEach((row) => window.__tray.add(row.textContent))
          document.querySelectorAll('.import-tray__summary').forEach((headline) => window.__trayHeadlines.add(headline.textContent))
        })
        window.__trayWatch.observe(document.body, { subtree: true, childList: true, characterData: true })`)
      await app.clickText('button', 'New review')
      await app.waitForSelector('[role="dialog"][aria-label="New review"]')
      await app.type('input[placeholder="Paper title or submission ID"]', 'Sparse attention')
      await app.clickText('[role="dialog"] button', 'Choose PDF')
      await app.waitFor(`document.querySelector('[role="dialog"]').textContent.includes('Submission 12.pdf')`, {
        what: 'the picked file in the dialog',
      })
      await app.clickText('[role="dialog"] button[type="submit"]', 'Create')
      await app.waitFor(`document.querySelector('.review-detail__title')?.textContent === 'Sparse attention'`, {
        what: 'the new review opened',
      })

      const { reviews } = await engineCall(engine, 'GET', '/v1/reviews')
      assert.equal(reviews.length, 1)
      const id = encodeURIComponent(reviews[0].review_id)
      let path = null
      for (let tries = 0; !path; tries++) {
        assert.ok(tries < 300, 'the review PDF was never indexed')
        const { papers } = await engineCall(engine, 'GET', `/v1/reviews/${id}/papers`)
        if (papers.length === 1) {
          const detail = await engineCall(engine, 'GET', `/v1/references/${encodeURIComponent(papers[0].paper_id)}`)
          path = detail.files?.[0]?.path ?? null
        }
        if (!path) await new Promise((done) => setTimeout(done, 100))
      }
      assert.ok(path.startsWith(join(app.dataFolder, 'library', 'pdfs')), path)
      await app.waitFor(`document.querySelector('.review-card--pdf').textContent.includes('Attach another PDF')`, {
        what: 'the attached PDF listed',
      })
      // Indexed for the review, and kept out of the library: the tray does not say it was added there.
      await app.waitFor(`[...window.__tray].some((row) => /Added|Attached to the review/.test(row))`, { what: 'the tray saying the PDF is ready' })
      await app.waitFor(`[...window.__trayHeadlines].some((headline) => !/Analyzing|Importing/.test(headline))`, { what: 'the tray headline at its end' })
      const [tray, headlines] = await app.execute('window.__trayWatch.disconnect(); return [[...window.__tray], [...window.__trayHeadlines]]')
      assert.ok(tray.some((row) => row.includes('Attached to the review')) && !tray.some((row) => row.includes('Added')), `the tray said ${JSON.stringify(tray)}`)
      // Nor does its headline count the PDF among those the Library can search.
      assert.ok(headlines.includes('1 PDF attached to a review') && !headlines.some((headline) => headline.includes('ready to search')),
        `the tray's headline said ${JSON.stringify(headlines)}`)
      const { references } = await engineCall(engine, 'GET', '/v1/references')
      assert.ok(!references.some((paper) => paper.title === 'Sparse attention'), 'the review PDF is in the library')

      await app.click('[aria-label="Review status: Todo"]')
      await app.clickText('[role="menuitemradio"]', 'Doing')
      await app.waitForSelector('[aria-label="Review status: Doing"]')
      for (let tries = 0; ; tries++) {
        const { reviews: after } = await engineCall(engine, 'GET', '/v1/reviews')
        if (after[0].status === 'doing') break
        assert.ok(tries < 50, 'the status never reached the engine')
        await new Promise((done) => setTimeout(done, 100))
      }

      await app.clickText('.review-card--pdf button', 'Open')
      await app.waitFor(`document.querySelector('[data-testid="pdf-page-1"]')`, { what: 'the reader' })
      console.log(`     screenshot: ${await app.screenshot('reviews')}`)
    },
  },
  {
    name: 'a review created with a typed due date keeps that date and shows it as a date',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Reviews"]')
      await app.clickText('button', 'New review')
      await app.waitForSelector('[role="dialog"][aria-label="New review"]')
      await app.type('input[placeholder="Paper title or submission ID"]', 'Typed due date')
      // Typed as keys into the web view, the way a user types.
      await app.type('input[placeholder="YYYY-MM-DD"]', '20.12.2026')
      await app.clickText('[role="dialog"] button[type="submit"]', 'Create')
      await app.waitFor(`document.querySelector('[role="dialog"]')?.textContent.includes('Write the due date as YYYY-MM-DD, for example 2026-12-20.')`, {
        what: 'the due date problem',
      })
      const field = await app.find('input[placeholder="YYYY-MM-DD"]')
      await app.driver.request('POST', `${app.session}/element/${field}/clear`, {})
      await app.type('input[placeholder="YYYY-MM-DD"]', '2026-12-20')
      await app.clickText('[role="dialog"] button[type="submit"]', 'Create')
      await app.waitFor(`document.querySelector('.review-detail__title')?.textContent === 'Typed due date'`, {
        what: 'the new review opened',
      })

      const { reviews } = await engineCall(engine, 'GET', '/v1/reviews')
      assert.equal(reviews.find((review) => review.title === 'Typed due date')?.due_date, '2026-12-20')
      const shown = await app.execute(`return document.querySelector('.review-card--due button').textContent`)
      const expected = await app.execute(
        `return new Date(2026, 11, 20).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' })`,
      )
      assert.equal(shown, expected)
      assert.notEqual(shown, '2026-12-20')
      console.log(`     screenshot: ${await app.screenshot('reviews-typed-due-date')}`)
    },
  },
  {
    name: 'with the assistant open, at 1024 × 768 and at 150 %, the submission titles and a long status stay readable in the list and the timeline',
    async run(app) {
      const engine = await waitForEngine(app)
      const title = 'Sparse attention for very long scientific documents'
      // In a status the user named, longer than those the app comes with.
      const status = 'Waiting for the authors'
      await app.execute(`localStorage.setItem('fenk.reviewStatusCategories', JSON.stringify([
        { id: 'todo', label: 'Todo', color: 'slate', order: 0, active: true },
        { id: 'waiting', label: arguments[0], color: 'amber', order: 1, active: true },
        { id: 'done', label: 'Done', color: 'green', order: 2, active: false }]))`, status)
      await engineCall(engine, 'POST', '/v1/reviews', { title, venue_name: 'Conference on Neural Information Processing Systems', due_date: '2024-01-15', status: 'waiting' })
      await app.reload('button[aria-label="Reviews"]')
      await app.click('button[aria-label="Reviews"]')
      if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`)) await app.click('[aria-label="Open Fenk AI"]')
      await app.waitForSelector('[aria-label="Hide Fenk AI"]')
      const row = (selector) => `[...document.querySelectorAll('${selector}')].find((r) => r.textContent.includes(${JSON.stringify(title)}))`
      const readable = `(e) => { const b = e.getBoundingClientRect(); return { width: b.width, whole: e.scrollWidth, rem: parseFloat(getComputedStyle(document.documentElement).fontSize) } }`
      for (const { zoom, width, height } of [{ zoom: 100, width: 1280, height: 800 }, { zoom: 100, width: 1024, height: 768 }, { zoom: 150, width: 1280, height: 800 }]) {
        const at = `${zoom} % at ${width} px`
        await app.driver.request('POST', `${app.session}/window/rect`, { width, height })
        await zoomTo(app, zoom)
        for (const view of ['timeline', 'list']) {
          await app.execute(`document.querySelector('[role="radiogroup"][aria-label="View"] [role="radio"][aria-label="${view}"]').click()`)
          const selector = view === 'list' ? '.review-list__row:not(.review-list__row--head)' : '.review-timeline__row'
          await app.waitFor(row(selector), { what: `the review in the ${view}` })
          await settle(app)
          const seen = await app.execute(`return (${readable})(${row(selector)}.querySelector('.review-row__title'))`)
          console.log(`     screenshot: ${await app.screenshot(`reviews-${view}-${zoom}-${width}`)}`)
          assert.ok(seen.width >= Math.min(seen.whole, 8 * seen.rem) - 1, `${at}, ${view}: the title is ${seen.width} px wide of ${seen.whole}`)
          // The status reads whole wherever the title has room to spare.
          const pill = await app.execute(`const label = ${row(selector)}.querySelector('.status-pill__label'), text = document.createRange()
            text.selectNodeContents(label)
            return label.offsetParent ? { whole: text.getBoundingClientRect().width, shown: label.getBoundingClientRect().width } : null`)
          assert.ok(!pill || pill.whole <= pill.shown + 0.1 || seen.width <= 12 * seen.rem + 1,
            `${at}, ${view}: the status pill reads ${pill?.shown} px of "${status}", ${pill?.whole} px long, beside a title ${seen.width} px wide`)
          if (view === 'list') {
            const heads = await app.execute(`return [...document.querySelectorAll('.review-list__row--head [role="columnheader"]')].filter((h) => h.offsetParent).map((h) => { const b = h.getBoundingClientRect(); return { text: h.textContent, left: b.left, right: b.left + h.scrollWidth } })`)
            for (const [head, next] of heads.slice(0, -1).map((h, i) => [h, heads[i + 1]]))
              assert.ok(head.right <= next.left + 1, `${at}: the header "${head.text}" runs into "${next.text}"`)
          }
        }
      }
      await zoomTo(app, 100)
      await app.driver.request('POST', `${app.session}/window/rect`, { width: 1280, height: 800 })
    },
  },
  {
    name: 'notes typed right before another review or Back is clicked reach their review to the last key',
    async run(app) {
      const engine = await waitForEngine(app)
      const ids = {}
      for (const title of ['Kangaroo gait', 'Emu flight']) ids[title] = (await engineCall(engine, 'POST', '/v1/reviews', { title })).review_id
      await app.reload('button[aria-label="Reviews"]')
      await app.click('button[aria-label="Reviews"]')
      const origin = await pageOrigin(app)
      const clickAt = async (element) => {
        const [x, y] = await screenPoint(app, origin, element)
        execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'mousemove', '--sync', String(x), String(y), 'click', '1'])
      }
      const sideRow = (title) => `[...document.querySelectorAll('.kit-side-row')].find((row) => row.textContent.includes(${JSON.stringify(title)}))`
      const opened = (title) => `document.querySelector('.review-detail__title')?.textContent === ${JSON.stringify(title)}`
      const notes = `document.querySelector('textarea[aria-label="Review notes"]')`
      const back = `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Back')`

      for (const [title, burst, leave] of [
        ['Kangaroo gait', 'The gait model ignores the tail entirely, and the second experiment lacks a baseline.', sideRow('Emu flight')],
        ['Emu flight', 'Flightless birds need a second control group, and the figures lack their error bars.', back],
      ]) {
        await app.waitFor(sideRow(title), { what: `${title} in the list` })
        await clickAt(sideRow(title))
        await app.waitFor(`${opened(title)} && ${notes}`, { what: `${title} opened` })
        await clickAt(notes)
        await app.waitFor(`document.activeElement === ${notes}`, { what: 'the notes focused' })
        // A fast typist's burst and the click at once, as one run of X input.
        const [x, y] = await screenPoint(app, origin, leave)
        execFileSync('xdotool', ['type', '--delay', '5', '--args', '1', burst, 'mousemove', String(x), String(y), 'click', '1'])
        await app.waitFor(`!(${opened(title)})`, { what: `${title} to close` })
        for (const deadline = Date.now() + 30000; ; await new Promise((done) => setTimeout(done, 200))) {
          const { reviews } = await engineCall(engine, 'GET', '/v1/reviews')
          const stored = reviews.find((review) => review.review_id === ids[title])?.notes ?? ''
          if (stored === burst) break
          if (Date.now() > deadline) assert.fail(`the notes of ${title} were stored as ${JSON.stringify(stored)}`)
        }
      }
    },
  },
  {
    name: 'a review open when the engine is killed is open again once it is back, and the notes typed just before reach the new engine',
    async run(app) {
      await waitForEngine(app)
      await app.click('button[aria-label="Reviews"]')
      // A new review opens once created.
      await app.clickText('button', 'New review')
      await app.type('input[placeholder="Paper title or submission ID"]', 'Submission 31\uE007')
      await app.waitFor(`document.querySelector('h1, h2')?.textContent === 'Submission 31'`, { what: 'the new review open' })
      const notes = 'textarea[aria-label="Review notes"]'
      await app.click(notes)
      const sentence = 'The ablation hides its baseline.'
      typeKeys(app, sentence)
      await app.waitFor(`document.querySelector('${notes}')?.value === ${JSON.stringify(sentence)}`, { what: 'the notes typed' })
      // Within the notes' pause: their save is still to come when the engine goes.
      const [killed] = engineProcesses(app.env.HOME)
      process.kill(killed, 'SIGKILL')
      const restarted = await (async () => {
        for (const deadline = Date.now() + 60000; Date.now() < deadline; await new Promise((done) => setTimeout(done, 100))) {
          const [engine] = engineProcesses(app.env.HOME)
          if (engine && engine !== killed) return waitForEngine(app)
        }
        throw new Error('the engine did not come back')
      })()
      await app.waitFor(`document.querySelector('${notes}')?.value === ${JSON.stringify(sentence)}`, { what: 'the review open again with its notes' })
      const stored = async () => (await engineCall(restarted, 'GET', '/v1/reviews')).reviews.find((review) => review.title === 'Submission 31')?.notes
      const storedAs = async (text) => {
        for (const deadline = Date.now() + 30000; (await stored()) !== text; await new Promise((done) => setTimeout(done, 200)))
          if (Date.now() > deadline) assert.equal(await stored(), text)
      }
      // The new engine gets the notes the old one never saw, without another key.
      await storedAs(sentence)
      await app.click(notes)
      pressKeys(app, 'ctrl+End')
      typeKeys(app, ' Ask for it.')
      await storedAs(`${sentence} Ask for it.`)
    },
  },
  {
    name: 'a submission title typed in a burst right before Create is clicked is stored whole',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Reviews"]')
      await app.execute(`[...document.querySelectorAll('.reviews-screen button')].find((b) => b.textContent.trim() === 'New review').click()`)
      const dialog = '[role="dialog"][aria-label="New review"]'
      const field = `document.querySelector('${dialog} input')`
      await app.waitFor(`${field}?.matches(':focus')`, { what: 'the title field focused' })
      const title = 'Burrowing depth of the southern hairy-nosed wombat across three seasons'
      // The first key enables Create; then the rest of the burst and the click at once, as one run of X input.
      execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', '--delay', '5', title[0]])
      const create = `[...document.querySelectorAll('${dialog} button')].find((b) => b.textContent.trim() === 'Create')`
      await app.waitFor(`!${create}.disabled`, { what: 'Create enabled' })
      const [x, y] = await screenPoint(app, await pageOrigin(app), create)
      execFileSync('xdotool', ['type', '--delay', '5', '--args', '1', title.slice(1), 'mousemove', String(x), String(y), 'click', '1'])
      await app.waitFor(`!document.querySelector('${dialog}')`, { what: 'the dialog to close' })
      const { reviews } = await engineCall(engine, 'GET', '/v1/reviews')
      const made = reviews.map((review) => review.title).filter((stored) => stored.startsWith('Burrowing'))
      assert.deepEqual(made, [title])
    },
  },
  {
    name: 'Ctrl+Z in a field takes back what was typed and Ctrl+Shift+Z brings it back; the notes store each and keep the last after a relaunch',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Reviews"]')
      await app.clickText('button', 'New review')
      const title = 'input[placeholder="Paper title or submission ID"]'
      await app.waitFor(`document.querySelector('${title}')?.matches(':focus')`, { what: 'the title field focused' })
      typeKeys(app, 'Numbat diet')
      await app.waitFor(`document.querySelector('${title}').value === 'Numbat diet'`, { what: 'the title typed' })
      pressKeys(app, 'ctrl+z')
      await app.waitFor(`document.querySelector('${title}').value === ''`, { what: 'the title taken back' })
      pressKeys(app, 'ctrl+shift+z')
      await app.waitFor(`document.querySelector('${title}').value === 'Numbat diet'`, { what: 'the title brought back' })
      pressKeys(app, 'Return')
      await app.waitFor(`document.querySelector('.review-detail__title')?.textContent === 'Numbat diet'`, { what: 'the review opened' })

      const notes = 'textarea[aria-label="Review notes"]'
      const stored = async () => (await engineCall(engine, 'GET', '/v1/reviews')).reviews.find((review) => review.title === 'Numbat diet')?.notes ?? ''
      const storedAs = async (text) => {
        for (const deadline = Date.now() + 30000; (await stored()) !== text; await new Promise((done) => setTimeout(done, 200)))
          if (Date.now() > deadline) assert.equal(await stored(), text)
      }
      await app.click(notes)
      const sentence = 'Termite counts per scat need a second observer.'
      typeKeys(app, sentence)
      await storedAs(sentence)
      pressKeys(app, 'ctrl+z')
      await app.waitFor(`document.querySelector('${notes}').value === ''`, { what: 'the notes taken back' })
      await storedAs('')
      pressKeys(app, 'ctrl+shift+z')
      await app.waitFor(`document.querySelector('${notes}').value === ${JSON.stringify(sentence)}`, { what: 'the notes brought back' })
      await storedAs(sentence)

      await app.relaunch()
      await app.click('button[aria-label="Reviews"]')
      await app.clickText('.kit-side-row', 'Numbat diet')
      await app.waitFor(`document.querySelector('${notes}')?.value === ${JSON.stringify(sentence)}`, { what: 'the notes after a relaunch' })
    },
  },
]

// Steps the interface zoom with View → Zoom In / Out's keys, the focus away from any field.
async function zoomTo(app, percent) {
  const current = Math.round((parseFloat(await app.execute('return document.documentElement.style.zoom')) || 1) * 100)
  await app.execute('document.activeElement?.blur()')
  const steps = Math.abs(percent - current) / 10
  if (steps) pressKeys(app, ...Array(steps).fill(percent > current ? 'ctrl+equal' : 'ctrl+minus'))
  await app.waitFor(`Math.round((parseFloat(document.documentElement.style.zoom) || 1) * 100) === ${percent}`, { what: `the interface at ${percent} %` })
}

// The panels slide to their widths after a resize or zoom: waits until the centre has stood still a moment.
async function settle(app) {
  const boxes = `return JSON.stringify(['.kit-frame__main', '.kit-side-panel--right', '.kit-side-panel--left'].map((s) => document.querySelector(s)?.getBoundingClientRect()))`
  for (let last = null, now = await app.execute(boxes); now !== last; await new Promise((done) => setTimeout(done, 300)), last = now, now = await app.execute(boxes));
}
