// Highlights and translation in the real window: a stored reference PDF opens in a reader tab from the Library, a
// selection on its page becomes a highlight that the engine keeps and the Notes tab lists, and deleting it there
// removes it from both; the engine's test translator then fills a translated tab page by page and leaves the
// original as it was. A note typed right before a click on the page, the tab's close button or the search field is
// kept to its last key, none of it searched for.
import assert from 'node:assert/strict'
import { copyFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { execFileSync } from 'node:child_process'
import { engineCall as call, waitForEngine } from './engine_calls.mjs'
import { appWindow, typeKeys, xDrag } from './run.mjs'
import { pageOrigin, screenPoint } from './support/pointer.mjs'
import { busyLoops } from './support/typing.mjs'

// A three-page A5 paper made by pdflatex; page 1 mentions Rottnest.
const fixture = resolve(fileURLToPath(import.meta.url), '../../../renderer/reader/fixtures/paper/main.pdf')
const TITLE = 'Quokkas at Scale'

export const environment = { FENK_ENGINE_TEST_TRANSLATOR: '1' }

let engine
let paperId

const engineCall = (method, path, body) => call(engine, method, path, body)

const annotations = async () => (await engineCall('GET', `/v1/papers/${paperId}/user-annotations`)).annotations

// The reader draws a new highlight, and drops a deleted one, before the engine has answered (a highlight is kept, and
// answers a click, once the selection toolbar has gone): the engine's list once it holds `count`.
async function annotationsOnceKept(count) {
  for (const deadline = Date.now() + 15000; ; await new Promise((done) => setTimeout(done, 100))) {
    const kept = await annotations()
    if (kept.length === count) return kept
    assert.ok(Date.now() < deadline, `the engine keeps ${kept.length} highlights, not ${count}`)
  }
}

// Scripts about the reader tab titled `title` only: other reader tabs stay mounted beside it.
const inReader = (title) => `document.querySelector('[role="tabpanel"][aria-label=${JSON.stringify(title)}]')`
const spanOn = (title, pageNo, text) =>
  `[...(${inReader(title)}?.querySelectorAll('[data-testid="pdf-page-${pageNo}"] .pdfreader-textlayer span') ?? [])].find((s) => s.textContent.includes(${JSON.stringify(text)}))`
const buttonIn = (scope, text) => `[...(${scope}?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`

// Marks an element the page found so that WebDriver can click it as a user would.
async function clickFound(app, expression, what) {
  await app.waitFor(expression, { what })
  await app.execute(`document.querySelectorAll('[data-test-target]').forEach((e) => e.removeAttribute('data-test-target')); (${expression}).setAttribute('data-test-target', '')`)
  await app.click('[data-test-target]')
}

// Reopened from the Library, the reader loads the paper's annotations afresh; it then shows them in Notes.
async function reopenOnNotes(app) {
  await app.click(`[aria-label=${JSON.stringify(`Close ${TITLE}`)}]`)
  await app.click('button[aria-label="Library"]')
  await clickFound(app, `document.querySelector('[data-paper-id=${JSON.stringify(paperId)}] [aria-label="Open the PDF"]')`, 'the paper in the Library')
  await clickFound(app, `[...(${inReader(TITLE)}?.querySelectorAll('.kit-tab__button') ?? [])].find((b) => b.textContent.trim() === 'Notes')`, 'the Notes tab')
}

async function hover(app, element) {
  const pointer = { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' } }
  await app.driver.request('POST', `${app.session}/actions`, { actions: [{ ...pointer, actions: [{ type: 'pointerMove', origin: element, x: 0, y: 0 }] }] })
}

export const tests = [
  {
    name: 'a stored paper opens in a reader tab from the Library',
    async run(app) {
      engine = await waitForEngine(app)
      paperId = (await engineCall('POST', '/v1/references', { title: TITLE })).paper.paper_id
      const source = join(app.env.HOME, 'quokkas.pdf')
      copyFileSync(fixture, source)
      const stored = await app.invoke('library_store_pdf', { paperId, sourcePath: source })
      assert.ok(stored.ok, stored.error)
      await engineCall('POST', '/v1/index/paper', { paper_id: paperId, file_path: stored.value.path, background: false })

      await app.click('button[aria-label="Library"]')
      const open = `document.querySelector('[data-paper-id=${JSON.stringify(paperId)}] [aria-label="Open the PDF"]')`
      await clickFound(app, open, 'the paper in the Library with its PDF')
      await app.waitFor(spanOn(TITLE, 1, 'Rottnest'), { what: 'page 1 text in the reader tab' })
    },
  },
  {
    name: 'a selection becomes a highlight listed in Notes, and deleting it there removes it from the engine',
    async run(app) {
      // A drag's selection over the word, ended by the pointer-up the reader listens to.
      await app.execute(`const span = ${spanOn(TITLE, 1, 'Rottnest')}
        span.scrollIntoView({ block: 'center' })
        const range = document.createRange()
        range.selectNodeContents(span)
        getSelection().removeAllRanges()
        getSelection().addRange(range)
        span.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }))`)
      await clickFound(app, buttonIn(`document.querySelector('[role="toolbar"][aria-label="Selection"]')`, 'Highlight'), 'the selection toolbar')
      await app.waitFor(`${inReader(TITLE)}.querySelector('[data-testid="pdf-page-1"] .pdf-page__mark--user')`, { what: 'the highlight on page 1' })
      const [stored] = await annotationsOnceKept(1)
      assert.equal(stored?.page_no, 1)
      assert.match(stored.quoted_text, /Rottnest/)

      await clickFound(app, `[...${inReader(TITLE)}.querySelectorAll('.kit-tab__button')].find((b) => b.textContent.trim() === 'Notes')`, 'the Notes tab')
      const card = `${inReader(TITLE)}.querySelector('article[aria-label="Annotation on page 1"]')`
      await app.waitFor(`${card}?.innerText.includes(${JSON.stringify(stored.quoted_text)})`, { what: 'the highlight in Notes' })
      // The card shows its delete button under the pointer.
      await hover(app, await app.execute(`return ${card}`))
      await clickFound(app, `${card}.querySelector('[aria-label="Delete annotation"]')`, 'the delete button')
      const dialog = `[...document.querySelectorAll('[role="dialog"]')].find((d) => d.innerText.includes('Delete this annotation?'))`
      await clickFound(app, buttonIn(dialog, 'Delete'), 'the confirmation')
      await app.waitFor(`${inReader(TITLE)}.innerText.includes('Select text in the PDF, then choose Highlight or Note.')`, { what: 'Notes empty again' })
      assert.ok(await app.execute(`return !${inReader(TITLE)}.querySelector('.pdf-page__mark--user')`), 'the highlight is still drawn')
      assert.deepEqual(await annotationsOnceKept(0), [])
    },
  },
  {
    name: 'a translation opens in its own tab with page 1 translated, and the original stays as it was',
    async run(app) {
      await clickFound(app, `${inReader(TITLE)}.querySelector('button[aria-label="Translate"]')`, 'Translate')
      await clickFound(app, `[...document.querySelectorAll('[role="menu"][aria-label="Translate into"] [role="menuitem"]')].find((b) => b.textContent === '日本語')`, 'the languages')
      const translated = `${TITLE} (ja)`
      await app.waitFor(`${inReader(translated)}?.querySelector('[data-testid="translation-status"]')?.textContent === 'Done · 3p'`, { what: 'the translation done' })
      await app.waitFor(spanOn(translated, 1, '[ja]'), { what: 'page 1 translated' })
      // The original tab still reads the paper as it is.
      await app.click(`[role="tab"][title=${JSON.stringify(TITLE)}]`)
      await app.waitFor(spanOn(TITLE, 1, 'Rottnest'), { what: 'the original page 1 again' })
      assert.ok(await app.execute(`return !${spanOn(TITLE, 1, '[ja]')}`), 'the original was translated too')
    },
  },
  {
    name: 'a note card shows at most three lines of a long quote',
    async run(app) {
      const quote = 'Quokkas on Rottnest Island were counted at dawn and at dusk over three summers. '.repeat(8).trim()
      await engineCall('POST', `/v1/papers/${paperId}/user-annotations`, {
        page_no: 1,
        rects: [{ l: 10, t: 10, r: 100, b: 20, coord_origin: 'TOPLEFT' }],
        quoted_text: quote,
        note_text: '',
        color: '#FDE047',
      })
      await reopenOnNotes(app)
      const shown = `${inReader(TITLE)}?.querySelector('article[aria-label="Annotation on page 1"] .reader-note__quote')`
      await app.waitFor(`${shown}?.textContent.startsWith('Quokkas on')`, { what: 'the long quote in Notes' })
      const { height, lineHeight } = await app.execute(`const quote = ${shown}
        return { height: quote.getBoundingClientRect().height, lineHeight: parseFloat(getComputedStyle(quote.firstElementChild ?? quote).lineHeight) }`)
      assert.ok(Math.abs(height - 3 * lineHeight) <= 1, `the quote is ${height} px high, three lines are ${3 * lineHeight} px`)
      const screenshot = await app.screenshot('reader-notes-long-quote')
      console.log(`     screenshot: ${screenshot}`)
    },
  },
  {
    name: 'a highlight dragged from one page onto the next keeps each page its own boxes, drawn on both',
    async run(app) {
      for (const annotation of await annotations()) await engineCall('DELETE', `/v1/user-annotations/${annotation.annotation_id}`)
      // Page 1's last line and page 2's first, both in view.
      const lastOn1 = `[...${inReader(TITLE)}.querySelectorAll('[data-testid="pdf-page-1"] .pdfreader-textlayer span')].filter((s) => s.textContent.trim()).at(-1)`
      const firstOn2 = `[...${inReader(TITLE)}.querySelectorAll('[data-testid="pdf-page-2"] .pdfreader-textlayer span')].find((s) => s.textContent.trim())`
      await app.waitFor(`${inReader(TITLE)}?.querySelector('[data-page-no="2"]')`, { what: 'page 2' })
      await app.execute(`const view = ${inReader(TITLE)}.querySelector('.pdf-reader__scroll'), gap = ${inReader(TITLE)}.querySelector('[data-page-no="2"]').getBoundingClientRect().top
        view.scrollTop += gap - view.getBoundingClientRect().top - view.clientHeight / 2`)
      await app.waitFor(`${lastOn1} && ${firstOn2}`, { what: 'the text of both pages' })
      const [from, to] = await app.execute(`const a = (${lastOn1}).getBoundingClientRect(), b = (${firstOn2}).getBoundingClientRect()
        return [[a.left + 2, a.top + a.height / 2], [b.left + b.width / 2, b.top + b.height / 2]].map(([x, y]) => [Math.round(x), Math.round(y)])`)
      const move = ([x, y], duration = 0) => ({ type: 'pointerMove', origin: 'viewport', x, y, duration })
      const steps = Array.from({ length: 8 }, (_, i) => move([Math.round(from[0] + ((to[0] - from[0]) * (i + 1)) / 8), Math.round(from[1] + ((to[1] - from[1]) * (i + 1)) / 8)], 20))
      const pointer = { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' } }
      await app.driver.request('POST', `${app.session}/actions`, { actions: [{ ...pointer, actions: [move(from), { type: 'pointerDown', button: 0 }, ...steps, { type: 'pointerUp', button: 0 }] }] })
      await app.driver.request('DELETE', `${app.session}/actions`)
      await clickFound(app, buttonIn(`document.querySelector('[role="toolbar"][aria-label="Selection"]')`, 'Highlight'), 'the selection toolbar')

      for (const pageNo of [1, 2])
        await app.waitFor(`${inReader(TITLE)}.querySelector('[data-testid="pdf-page-${pageNo}"] .pdf-page__mark--user')`, { what: `the highlight drawn on page ${pageNo}` })
      const stored = (await annotationsOnceKept(2)).sort((a, b) => a.page_no - b.page_no)
      assert.deepEqual(stored.map((a) => a.page_no), [1, 2])
      // An A5 page is 419.53 × 595.28 points: every box lies inside its own page.
      for (const annotation of stored)
        for (const rect of annotation.rects) assert.ok(rect.t >= 0 && rect.b <= 595.28 && rect.l >= 0 && rect.r <= 419.53, `page ${annotation.page_no}: ${JSON.stringify(rect)}`)
      assert.ok(stored[0].rects.every((rect) => rect.t > 400), 'the part on page 1 is its last line')
      assert.ok(stored[1].rects.every((rect) => rect.b < 200), 'the part on page 2 is its first line')
      console.log(`     screenshot: ${await app.screenshot('reader-highlight-two-pages')}`)
    },
  },
  {
    name: "a clicked highlight's pop-up stays beside it as the pages scroll, and goes when Notes deletes the highlight",
    async run(app) {
      const scroller = `${inReader(TITLE)}.querySelector('.pdf-reader__scroll')`
      await app.execute(`${scroller}.scrollTop = 0`)
      await app.waitFor(spanOn(TITLE, 1, 'Rottnest'), { what: 'page 1 text' })
      const boxOf = (expression) => app.execute(`const b = (${expression}).getBoundingClientRect(); return { left: b.left, top: b.top, right: b.right, bottom: b.bottom }`)
      // A word a little below the middle of the view kept with a real drag, then clicked with the real pointer.
      await app.execute(`const view = ${scroller}.getBoundingClientRect(), middle = (view.top + view.bottom) / 2 + 60
        const spans = [...${inReader(TITLE)}.querySelectorAll('[data-testid="pdf-page-1"] .pdfreader-textlayer span')].filter((s) => /\\p{L}{5}/u.test(s.textContent))
        const centre = (s) => { const b = s.getBoundingClientRect(); return (b.top + b.bottom) / 2 }
        spans.sort((a, b) => Math.abs(centre(a) - middle) - Math.abs(centre(b) - middle))[0].setAttribute('data-test-word', '')`)
      const span = await boxOf(`document.querySelector('[data-test-word]')`)
      const word = await app.execute(`return document.querySelector('[data-test-word]').textContent.trim().split(/\\s+/)[0]`)
      const y = (span.top + span.bottom) / 2
      await xDrag(app, [span.left + 1, y], [span.left + (span.right - span.left) / 2, y])
      await clickFound(app, buttonIn(`document.querySelector('[role="toolbar"][aria-label="Selection"]')`, 'Highlight'), 'the selection toolbar')
      await app.waitFor(`!document.querySelector('[role="toolbar"][aria-label="Selection"]')`, { what: 'the highlight to be kept' })
      const found = `[...${inReader(TITLE)}.querySelectorAll('[data-testid="pdf-page-1"] .pdf-page__mark--user')].find((m) => Math.abs(m.getBoundingClientRect().top - ${span.top}) < 6)`
      await app.waitFor(found, { what: 'the highlight drawn' })
      await app.execute(`(${found}).setAttribute('data-test-mark', '')`)
      const mark = `document.querySelector('[data-test-mark]')`
      const drawn = await boxOf(mark)
      const at = [drawn.left + 6, (drawn.top + drawn.bottom) / 2]
      await xDrag(app, at, at, { steps: 1 })
      const popup = `document.querySelector('[role="dialog"][aria-label="Highlight"]')`
      await app.waitFor(popup, { what: 'the pop-up of the highlight' })
      const beside = async (what) => {
        const [pop, highlight] = [await boxOf(popup), await boxOf(mark)]
        assert.ok(pop.top >= highlight.top && pop.top - highlight.bottom < 20 && Math.abs(pop.left - at[0] - (highlight.left - drawn.left)) < 2,
          `${what}: the pop-up at ${JSON.stringify(pop)} is not beside its highlight at ${JSON.stringify(highlight)}`)
      }
      await beside('clicked')

      // Two notches of the real wheel over the page.
      const before = await app.execute(`return ${scroller}.scrollTop`)
      const [dx, dy] = app.viewportOnScreen
      execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'mousemove', '--sync', String(Math.round(at[0] + dx)), String(Math.round(at[1] + 120 + dy)), 'click', '--repeat', '2', '5'])
      await app.waitFor(`${scroller}.scrollTop > ${before} + 20`, { what: 'the pages to scroll' })
      await app.waitFor(`${mark}.getBoundingClientRect().top < ${drawn.top} - 20`, { what: 'the highlight to move' })
      await beside('scrolled')

      await clickFound(app, `[...${inReader(TITLE)}.querySelectorAll('.kit-tab__button')].find((b) => b.textContent.trim() === 'Notes')`, 'the Notes tab')
      const card = `[...${inReader(TITLE)}.querySelectorAll('article[aria-label="Annotation on page 1"]')].find((c) => c.querySelector('.reader-note__quote').textContent.startsWith(${JSON.stringify(word)}))`
      await app.waitFor(card, { what: 'the card of the highlight' })
      await hover(app, await app.execute(`return ${card}`))
      await clickFound(app, `(${card}).querySelector('[aria-label="Delete annotation"]')`, 'the delete button')
      const dialog = `[...document.querySelectorAll('[role="dialog"]')].find((d) => d.innerText.includes('Delete this annotation?'))`
      await clickFound(app, buttonIn(dialog, 'Delete'), 'the confirmation')
      await app.waitFor(`!(${card})`, { what: 'the card gone' })
      assert.ok(await app.execute(`return !${popup}`), 'the pop-up of the deleted highlight is still offered')
    },
  },
  {
    name: 'a note clicked to edit takes what is typed after its text',
    async run(app) {
      const { annotation_id: id } = await engineCall('POST', `/v1/papers/${paperId}/user-annotations`, {
        page_no: 2,
        rects: [{ l: 60, t: 60, r: 200, b: 72, coord_origin: 'TOPLEFT' }],
        quoted_text: 'We counted smiling quokkas',
        note_text: 'Counted at dawn',
        color: '#FDE047',
      })
      await reopenOnNotes(app)
      const note = `[...${inReader(TITLE)}.querySelectorAll('.reader-note__text')].find((b) => b.textContent === 'Counted at dawn')`
      await app.waitFor(note, { what: 'the note in Notes' })
      const at = await app.execute(`const b = (${note}).getBoundingClientRect(); return [b.right - 4, (b.top + b.bottom) / 2]`)
      await xDrag(app, at, at, { steps: 1 })
      await app.waitFor(`document.activeElement?.getAttribute('aria-label') === 'Note'`, { what: 'the note to edit' })
      typeKeys(app, ' over three summers')
      await app.waitFor(`document.activeElement.value.length === 'Counted at dawn over three summers'.length`, { what: 'the keys typed' })
      await clickFound(app, `${inReader(TITLE)}.querySelector('[data-testid="pdf-page-1"]')`, 'page 1')
      await app.waitFor(`[...${inReader(TITLE)}.querySelectorAll('.reader-note__text')].some((b) => b.textContent.includes('over three summers'))`, { what: 'the note shown again' })
      const stored = (await annotations()).find((annotation) => annotation.annotation_id === id)
      assert.equal(stored.note_text, 'Counted at dawn over three summers')
    },
  },
  {
    name: 'a quote and a note holding a long address wrap inside their card',
    async run(app) {
      const address = 'https://doi.org/10.1234/quokka.2021.17/supplementary-materials/appendix-b/counting-protocol-v2.pdf'
      await engineCall('POST', `/v1/papers/${paperId}/user-annotations`, {
        page_no: 3,
        rects: [{ l: 60, t: 60, r: 200, b: 72, coord_origin: 'TOPLEFT' }],
        quoted_text: `See ${address} for the protocol`,
        note_text: `Check ${address}`,
        color: '#FDE047',
      })
      await app.click(`[aria-label=${JSON.stringify(`Close ${TITLE}`)}]`)
      await app.click('button[aria-label="Library"]')
      await clickFound(app, `document.querySelector('[data-paper-id=${JSON.stringify(paperId)}] [aria-label="Open the PDF"]')`, 'the paper in the Library')
      await clickFound(app, `[...(${inReader(TITLE)}?.querySelectorAll('.kit-tab__button') ?? [])].find((b) => b.textContent.trim() === 'Notes')`, 'the Notes tab')
      const card = `${inReader(TITLE)}?.querySelector('article[aria-label="Annotation on page 3"]')`
      await app.waitFor(`${card}?.querySelector('.reader-note__text')`, { what: 'the card with the address' })
      const widths = await app.execute(`const card = ${card}, column = card.parentElement
        return [card, column, card.querySelector('.reader-note__quote-text'), card.querySelector('.reader-note__text')].map((e) => [e.className, e.scrollWidth, e.clientWidth])`)
      console.log(`     screenshot: ${await app.screenshot('reader-notes-address')}`)
      for (const [name, scrollWidth, clientWidth] of widths) assert.ok(scrollWidth <= clientWidth, `${name} runs ${scrollWidth - clientWidth} px past its width`)
    },
  },
  {
    name: "a note typed in a burst right before a click into the reader's search field is saved whole, none of it searched for",
    async run(app) {
      const { annotation_id: id } = await engineCall('POST', `/v1/papers/${paperId}/user-annotations`, {
        page_no: 2,
        rects: [{ l: 60, t: 120, r: 200, b: 132, coord_origin: 'TOPLEFT' }],
        quoted_text: 'Burrows under the dunes',
        note_text: '',
        color: '#FDE047',
      })
      await reopenOnNotes(app)
      const card = `[...${inReader(TITLE)}.querySelectorAll('article')].find((c) => c.textContent.includes('Burrows under the dunes'))`
      const editor = `document.querySelector('textarea[aria-label="Note"]')`
      await app.execute(`if (!window.__countingKeys) addEventListener('keydown', (event) => event.key.length === 1 && window.__keyCount++, true)
        window.__countingKeys = true`)
      const search = `${inReader(TITLE)}.querySelector('input[aria-label="Search in document"]')`
      // A new note, then words typed before it from its start.
      for (const [open, keys, burst, note] of [
        ['.reader-note__add', [], 'Burrows dug under the dunes face the sea', 'Burrows dug under the dunes face the sea'],
        ['.reader-note__text', ['key', 'Home'], 'At low tide, ', 'At low tide, Burrows dug under the dunes face the sea'],
      ]) {
        await clickFound(app, `(${card})?.querySelector('${open}')`, `the card's ${open}`)
        await app.waitFor(`document.activeElement === ${editor}`, { what: 'the note to edit' })
        await app.execute(`window.__keyCount = 0`)
        const [x, y] = await screenPoint(app, await pageOrigin(app), search)
        const stopLoad = busyLoops(8)
        try {
          execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), ...keys, 'type', '--delay', '15', '--args', '1', burst, 'mousemove', String(x), String(y), 'click', '1'])
          await app.waitFor(`window.__keyCount === ${burst.length} && !${editor}`, { what: 'the keys handled and the note closed' })
        } finally {
          stopLoad()
        }
        await app.waitFor(`(${card})?.querySelector('.reader-note__text')`, { what: 'the note shown again' })
        assert.equal(await app.execute(`return (${card}).querySelector('.reader-note__text').textContent`), note)
        assert.equal(await app.execute(`return ${search}.value`), '')
        const deadline = Date.now() + 15000
        let stored
        while ((stored = (await annotations()).find((annotation) => annotation.annotation_id === id)?.note_text) !== note) {
          assert.ok(Date.now() < deadline, `the note kept is ${JSON.stringify(stored)}`)
          await new Promise((done) => setTimeout(done, 100))
        }
      }
    },
  },
  {
    name: "a note typed in a burst right before a click on the page or the tab's close button is saved to its last key",
    async run(app) {
      const { annotation_id: id } = await engineCall('POST', `/v1/papers/${paperId}/user-annotations`, {
        page_no: 1,
        rects: [{ l: 60, t: 90, r: 200, b: 102, coord_origin: 'TOPLEFT' }],
        quoted_text: 'They are small marsupials',
        note_text: '',
        color: '#FDE047',
      })
      await reopenOnNotes(app)
      const card = `[...${inReader(TITLE)}.querySelectorAll('article')].find((c) => c.textContent.includes('They are small marsupials'))`
      const centre = (expression) => app.execute(`const b = (${expression}).getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2]`)
      await app.waitFor(`(${card})?.querySelector('.reader-note__add')`, { what: 'the card with "+ Add note"' })
      const add = await centre(`(${card}).querySelector('.reader-note__add')`)
      await xDrag(app, add, add, { steps: 1 })
      await app.waitFor(`document.activeElement?.getAttribute('aria-label') === 'Note'`, { what: 'the note to edit' })
      const [dx, dy] = app.viewportOnScreen
      // A fast typist's burst and the click at once, as one run of X input.
      const typeThenClick = (text, [x, y]) =>
        execFileSync('xdotool', ['type', '--delay', '5', '--args', '1', text, 'mousemove', String(Math.round(x + dx)), String(Math.round(y + dy)), 'click', '1'])
      const kept = async (note) => {
        const deadline = Date.now() + 15000
        let stored
        while ((stored = (await annotations()).find((annotation) => annotation.annotation_id === id)?.note_text) !== note) {
          assert.ok(Date.now() < deadline, `the note kept is ${JSON.stringify(stored)}`)
          await new Promise((done) => setTimeout(done, 100))
        }
      }
      const note = 'Marsupials counted on the western shore at dawn,'
      typeThenClick(note, await centre(`${inReader(TITLE)}.querySelector('[data-testid="pdf-page-1"]')`))
      await kept(note)
      await app.waitFor(`(${card})?.querySelector('.reader-note__text')`, { what: 'the note shown again' })
      const again = await centre(`(${card}).querySelector('.reader-note__text')`)
      await xDrag(app, again, again, { steps: 1 })
      await app.waitFor(`document.activeElement?.getAttribute('aria-label') === 'Note'`, { what: 'the note to edit again' })
      typeThenClick(' twice over.', await centre(`document.querySelector('[aria-label=${JSON.stringify(`Close ${TITLE}`)}]')`))
      await app.waitFor(`!${inReader(TITLE)}`, { what: 'the reader tab to close' })
      await kept(`${note} twice over.`)
    },
  },
]
