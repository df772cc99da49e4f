// Reviews in the real window: a new review whose PDF comes from the native picker (scripted through
// FENK_E2E_PICK_PDFS) is stored by the shell and indexed by the engine, and its status changes from the pill; a due
// date typed into the new-review dialog is stored and shown as a date.
import assert from 'node:assert/strict'
import { copyFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { engineCall, waitForEngine } from './engine_calls.mjs'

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
]
