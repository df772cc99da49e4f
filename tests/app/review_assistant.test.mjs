// The assistant answers from the PDF the user is looking at: a review's submission, which is never part of the
// library, grounds the Review assistant's answers and the reader's, with citation chips that open its pages. Review
// notes typed in a burst right before a click into the assistant's composer stay in the notes.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync } from 'node:fs'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { appWindow } from './run.mjs'
import { pageOrigin, screenPoint } from './support/pointer.mjs'
import { busyLoops } from './support/typing.mjs'

// A real paper: BibTeX's manual as TeX Live ships it, sixteen pages.
const SUBMISSION = '/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf'

export function environment(env) {
  const picked = join(env.HOME, 'Submission 7.pdf')
  copyFileSync(SUBMISSION, picked)
  return { FENK_ENGINE_SCRIPTED_AGENT: '1', FENK_E2E_PICK_PDFS: picked }
}

const reviewsPanel = '.reviews-screen [data-testid="assistant-panel"]'
const readerTab = '[role="tabpanel"][aria-label="Submission 7"]'
const readerPanel = `${readerTab} [data-testid="assistant-panel"]`

const lastAnswer = (panel) => `[...document.querySelectorAll('${panel} [data-role="assistant"]')].at(-1)`

// Asks in one panel and waits for the finished answer; marks its first citation chip `data-test-chip` and answers
// the chip's label, or null without one.
async function ask(app, panel, question) {
  const answers = () => app.execute(`return document.querySelectorAll('${panel} [data-role="assistant"]').length`)
  const before = await answers()
  await app.type(`${panel} textarea[aria-label="Message"]`, `${question}\uE007`)
  await app.waitFor(`document.querySelectorAll('${panel} [data-role="assistant"]').length > ${before}
      && ${lastAnswer(panel)}.innerText.includes('No language model ran.')
      && !document.querySelector('${panel} [aria-label="Stop"]')`, { what: `the answer to "${question}"` })
  return app.execute(`document.querySelector('[data-test-chip]')?.removeAttribute('data-test-chip')
    const chip = ${lastAnswer(panel)}.querySelector('.answer-chip--button')
    chip?.setAttribute('data-test-chip', '')
    return chip?.getAttribute('aria-label') ?? null`)
}

// Clicks the chip `ask` marked; the reader shows the submission at the chip's page.
async function openCitation(app, chip) {
  const page = Number(chip.match(/p\. (\d+)$/)[1])
  await app.click('[data-test-chip]')
  // The reader tab is titled as the citation is (its key), so it is found as the one shown.
  const position = `document.querySelector('.keep-alive:not([hidden]) .pdf-reader [data-testid="pdf-page-position"]')?.textContent`
  await app.waitFor(`${position} === 'Page ${page} / 16'`, {
    what: `the submission at page ${page}`,
  })
}

export const tests = [
  {
    name: "the Review assistant answers from the review's PDF, and its citation opens that PDF at the page",
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Reviews"]')
      await app.clickText('button', 'New review')
      await app.waitForSelector('[role="dialog"][aria-label="New review"]')
      await app.type('input[placeholder="Paper title or submission ID"]', 'Submission 7')
      await app.clickText('[role="dialog"] button', 'Choose PDF')
      await app.waitFor(`document.querySelector('[role="dialog"]').textContent.includes('Submission 7.pdf')`, { what: 'the picked PDF' })
      await app.clickText('[role="dialog"] button[type="submit"]', 'Create')
      await app.waitFor(`document.querySelector('.review-detail__title')?.textContent === 'Submission 7'`, { what: 'the review' })

      const { reviews } = await engineCall(engine, 'GET', '/v1/reviews')
      const papersPath = `/v1/reviews/${encodeURIComponent(reviews[0].review_id)}/papers`
      for (let tries = 0; ; tries++) {
        const { papers } = await engineCall(engine, 'GET', papersPath)
        const paper = papers[0] && (await engineCall(engine, 'GET', `/v1/references/${encodeURIComponent(papers[0].paper_id)}`)).paper
        if (paper?.index_status === 'indexed') break
        assert.ok(tries < 300, 'the submission was never indexed')
        await new Promise((done) => setTimeout(done, 100))
      }
      assert.equal((await engineCall(engine, 'GET', '/v1/references')).references.length, 0, 'the submission joined the library')

      if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`)) await app.click('[aria-label="Open Fenk AI"]')
      await app.waitForSelector(`${reviewsPanel} textarea[aria-label="Message"]`)
      const chip = await ask(app, reviewsPanel, 'How do I produce the reference list?')
      assert.match(chip ?? 'no citation chip', /^Citation 1: \S+, p\. \d+$/)
      await app.screenshot('review-answer')
      await openCitation(app, chip)
      // The submission is not the library's, whichever answer cited it.
      await app.waitFor(`document.querySelector('${readerPanel}')?.getAttribute('aria-label') === 'Review assistant'`, {
        what: "the review's assistant beside the cited submission",
      })
    },
  },
  {
    name: "the reader's assistant answers from the submission it shows, with chips that open its pages",
    async run(app) {
      await app.click('button[aria-label="Reviews"]')
      await app.clickText('.review-card--pdf button', 'Open')
      await app.waitForSelector(`${readerPanel} textarea[aria-label="Message"]`)
      // The submission is kept out of the library: the assistant beside it is the review's.
      assert.equal(await app.execute(`return document.querySelector('${readerPanel}').getAttribute('aria-label')`), 'Review assistant')
      const chip = await ask(app, readerPanel, 'What does the crossref field do?')
      assert.match(chip ?? 'no citation chip', /^Citation 1: \S+, p\. \d+$/)
      await openCitation(app, chip)
      console.log(`     screenshot: ${await app.screenshot('reader-answer')}`)
    },
  },
  {
    name: "review notes typed in a burst right before a click into the assistant's composer are stored whole, none of them in the message",
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Reviews"]')
      const opened = `document.querySelector('.review-detail__title')?.textContent === 'Submission 7'`
      if (!(await app.execute(`return ${opened}`)))
        await app.execute(`[...document.querySelectorAll('.kit-side-row')].find((row) => row.textContent.includes('Submission 7')).click()`)
      const notes = `document.querySelector('textarea[aria-label="Review notes"]')`
      const composer = `document.querySelector('${reviewsPanel} textarea[aria-label="Message"]')`
      await app.waitFor(`${opened} && ${notes} && ${composer} && !${composer}.disabled`, { what: 'the review beside its assistant' })
      const origin = await pageOrigin(app)
      const click = async (element) => {
        const [x, y] = await screenPoint(app, origin, element)
        return ['mousemove', '--sync', String(x), String(y), 'click', '1']
      }
      execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), ...(await click(notes))])
      await app.waitFor(`document.activeElement === ${notes}`, { what: 'the notes focused' })
      await app.execute(`window.__keyCount = 0; addEventListener('keydown', (event) => event.key.length === 1 && window.__keyCount++, true)`)
      const burst = 'The reference list is never produced, and the second section lacks its examples.'
      const stopLoad = busyLoops(8)
      try {
        execFileSync('xdotool', ['type', '--delay', '15', '--args', '1', burst, ...(await click(composer))])
        await app.waitFor(`window.__keyCount === ${burst.length} && document.activeElement === ${composer}`, { what: 'the keys handled and the composer focused' })
      } finally {
        stopLoad()
      }
      const review = (await engineCall(engine, 'GET', '/v1/reviews')).reviews.find((r) => r.title === 'Submission 7')
      for (const deadline = Date.now() + 30000; ; await new Promise((done) => setTimeout(done, 200))) {
        const stored = (await engineCall(engine, 'GET', '/v1/reviews')).reviews.find((r) => r.review_id === review.review_id)?.notes ?? ''
        if (stored === burst) break
        if (Date.now() > deadline) assert.fail(`the notes were stored as ${JSON.stringify(stored)}`)
      }
      assert.equal(await app.execute(`return ${composer}.value`), '')
    },
  },
]
