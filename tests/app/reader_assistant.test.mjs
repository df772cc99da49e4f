// The reader's assistant reads the paper on screen first: with two manuals of one program in the library, a question
// about "this paper" is answered from the one the reader shows, and its citation takes the tab to the page under the
// paper's title; a Chinese question finds its words inside sentences written without blanks.
import assert from 'node:assert/strict'
import { copyFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { engineCall as call, waitForEngine } from './engine_calls.mjs'

// Two real papers as TeX Live ships them, and a Chinese one made for the reader's tests.
const SHOWN = '/usr/share/doc/texlive-doc/bibtex/base/btxhak.pdf'
const OTHER = '/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf'
const CHINESE = join(dirname(fileURLToPath(import.meta.url)), '../../renderer/reader/fixtures/cjk/main.pdf')

export const environment = { FENK_ENGINE_SCRIPTED_AGENT: '1' }

let engine

// A library paper with its PDF stored and indexed; answers the paper.
async function addPaper(app, title, pdf) {
  const { paper } = await call(engine, 'POST', '/v1/references', { title })
  const source = join(app.env.HOME, `${paper.paper_id}.pdf`)
  copyFileSync(pdf, source)
  const stored = await app.invoke('library_store_pdf', { paperId: paper.paper_id, sourcePath: source })
  assert.ok(stored.ok, stored.error)
  await call(engine, 'POST', '/v1/index/paper', { paper_id: paper.paper_id, file_path: stored.value.path, background: false })
  return { ...paper, path: stored.value.path }
}

const panelOf = (title) => `[role="tabpanel"][aria-label="${title}"] [data-testid="assistant-panel"]`
const lastAnswer = (panel) => `[...document.querySelectorAll('${panel} [data-role="assistant"]')].at(-1)`

// Opens the paper in a reader tab, asks its assistant, and answers the labels of the answer's citation chips.
async function askInReader(app, paper, question) {
  await app.execute(
    `window.dispatchEvent(new CustomEvent('wq:open-reader', { detail: { filePath: arguments[0], title: arguments[1], paperId: arguments[2] } }))`,
    paper.path,
    paper.title,
    paper.paper_id,
  )
  const panel = panelOf(paper.title)
  await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)
  const answers = `document.querySelectorAll('${panel} [data-role="assistant"]').length`
  const before = await app.execute(`return ${answers}`)
  await app.type(`${panel} textarea[aria-label="Message"]`, `${question}\uE007`)
  await app.waitFor(`${answers} > ${before} && ${lastAnswer(panel)}.innerText.includes('No language model ran.') && !document.querySelector('${panel} [aria-label="Stop"]')`, {
    what: `the answer to "${question}"`,
  })
  return app.execute(`return [...${lastAnswer(panel)}.querySelectorAll('.answer-chip--button')].map((chip) => chip.getAttribute('aria-label'))`)
}

export const tests = [
  {
    name: 'a question about "this paper" in a reader tab is answered from the paper the tab shows, and a citation keeps the tab\'s name',
    async run(app) {
      engine = await waitForEngine(app)
      const shown = await addPaper(app, 'Designing BibTeX Styles', SHOWN)
      const other = await addPaper(app, 'BibTeXing', OTHER)
      for (const question of ['What is the main contribution of this paper?', 'Summarize the key points and contributions of this document.']) {
        const chips = await askInReader(app, shown, question)
        assert.ok(chips.length > 0, `no citation for "${question}"`)
        for (const chip of chips) assert.match(chip, new RegExp(`^Citation \\d+: ${shown.citekey}, p\\. \\d+$`), `"${question}" cites ${chip}, not ${shown.citekey}`)
      }
      assert.notEqual(shown.citekey, other.citekey)
      console.log(`     screenshot: ${await app.screenshot('reader-assistant-this-paper')}`)

      // A chip of the answer takes the tab to its page, under the paper's title still.
      const chip = `${lastAnswer(panelOf(shown.title))}.querySelector('.answer-chip--button')`
      const page = Number((await app.execute(`return ${chip}.getAttribute('aria-label')`)).match(/p\. (\d+)$/)[1])
      await app.execute(`${chip}.setAttribute('data-test-chip', '')`)
      await app.click('[data-test-chip]')
      // The cited passage is marked on its page once the reader has taken the citation.
      await app.waitFor(`document.querySelector('[data-testid="pdf-page-${page}"] .pdf-page__mark--evidence')`, { what: `the passage marked on page ${page}` })
      const position = `document.querySelector('[role="tabpanel"][aria-label="${shown.title}"] [data-testid="pdf-page-position"]')?.textContent`
      await app.waitFor(`${position}?.startsWith('Page ${page} /')`, { what: `the cited page ${page}` })
      assert.deepEqual(await app.execute(`return [...document.querySelectorAll('[role="tab"]')].map((tab) => tab.title)`), [shown.title])
    },
  },
  {
    name: '"Fenk AI" in a reader tab closes and opens the tab\'s own assistant, never a second copy beside it',
    async run(app) {
      engine ??= await waitForEngine(app)
      const paper = await addPaper(app, 'Designing BibTeX Styles, again', SHOWN)
      await askInReader(app, paper, 'What is this paper about?')
      const panels = `[...document.querySelectorAll('[data-testid="assistant-panel"]')].filter((panel) => panel.offsetParent).length`
      assert.equal(await app.execute(`return ${panels}`), 1)
      for (const [toggle, shown] of [['Hide Fenk AI', 0], ['Open Fenk AI', 1]]) {
        await app.click(`[aria-label="${toggle}"]`)
        await app.waitFor(`${panels} === ${shown}`, { what: `${shown} assistant after "${toggle}"` })
      }
      await app.waitFor(`${lastAnswer(panelOf(paper.title))}?.offsetParent`, { what: "the tab's own chat" })
      console.log(`     screenshot: ${await app.screenshot('reader-fenk-ai')}`)
    },
  },
  {
    name: 'a Chinese question finds its words in a Chinese paper',
    async run(app) {
      const chinese = await addPaper(app, '短尾矮袋鼠的数量', CHINESE)
      const chips = await askInReader(app, chinese, '矮袋鼠在哪里生活？')
      assert.ok(chips.length > 0, 'no citation')
      assert.match(chips[0], new RegExp(`^Citation 1: ${chinese.citekey}, p\\. 1$`))
      const found = await call(engine, 'POST', '/v1/evidence/find', { claim: '推荐 矮袋鼠' })
      assert.equal(found.passages[0]?.paper_id, chinese.paper_id)
    },
  },
]
