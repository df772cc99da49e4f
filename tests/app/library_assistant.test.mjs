// The Library assistant follows the library: opened on an empty library, it grounds its answers in a PDF imported
// afterwards, with no reload of the window; a citation of a paper since deleted says why it does not open.
import assert from 'node:assert/strict'
import { copyFileSync } from 'node:fs'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { clickByText } from './support/ui.mjs'

// A real paper: "Designing BibTeX Styles" as TeX Live ships it.
const PAPER = '/usr/share/doc/texlive-doc/bibtex/base/btxhak.pdf'

export function environment(env) {
  const picked = join(env.HOME, 'Designing BibTeX Styles.pdf')
  copyFileSync(PAPER, picked)
  return { FENK_ENGINE_SCRIPTED_AGENT: '1', FENK_E2E_PICK_IMPORTS: picked }
}

const panel = '.library-screen [data-testid="assistant-panel"]'
const lastAnswer = `[...document.querySelectorAll('${panel} [data-role="assistant"]')].at(-1)`
const traySummary = `(document.querySelector('[aria-label="Import progress"] .import-tray__summary')?.textContent ?? null)`


async function ask(app, question) {
  await app.type(`${panel} textarea[aria-label="Message"]`, `${question}\uE007`)
  await app.waitFor(`${lastAnswer}?.innerText.includes('No language model ran.') && !document.querySelector('${panel} [aria-label="Stop"]')`, {
    what: `the answer to "${question}"`,
  })
  return app.execute(`return ${lastAnswer}.querySelector('.answer-chip--button')?.getAttribute('aria-label') ?? null`)
}

export const tests = [
  {
    name: 'the Library assistant opened on an empty library answers from a PDF imported after it opened',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`)) await app.click('[aria-label="Open Fenk AI"]')
      await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)

      assert.equal(await app.execute(clickByText('button', 'Import references')), true)
      await app.waitForSelector('[role="dialog"][aria-label="Import references"]')
      assert.equal(await app.execute(clickByText('[role="dialog"] button', 'Choose files')), true)
      await app.waitFor(`${traySummary} === '1 PDF ready to search'`, { what: 'the PDF indexed' })

      const chip = await ask(app, 'How does a style file format the entries?')
      assert.match(chip ?? 'no citation chip', /^Citation 1: .+, p\. \d+$/)
      await app.waitFor(`${lastAnswer}.querySelector('.answer-sources')`, { what: 'the Sources row' })
      console.log(`     screenshot: ${await app.screenshot('library-answer')}`)

      const { references } = await engineCall(engine, 'GET', '/v1/references')
      for (const paper of references) await engineCall(engine, 'DELETE', `/v1/references/${paper.paper_id}`)
      await app.execute(`${lastAnswer}.querySelector('.answer-chip--button').setAttribute('data-test-chip', '')`)
      await app.click('[data-test-chip]')
      await app.waitFor(`[...document.querySelectorAll('.notices__item--error')].some((n) => n.textContent === "Couldn't open the cited paper — reference not found")`, {
        what: 'the notice that the cited paper is gone',
      })
      console.log(`     screenshot: ${await app.screenshot('library-answer-paper-gone')}`)
    },
  },
]
