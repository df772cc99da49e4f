// Selecting text on real two-column and Chinese pages with real pointer drags in the real window: a drag that
// starts in the margin beside a line or in the space between lines starts at the nearest text, at several zooms,
// not at the page's first text; and the Highlight/Note toolbar of a drag that runs into the next column or onto the
// next page shows where the drag ended, inside the reading area, keeps the highlight, and stays under its words as the
// zoom keys move them.
import assert from 'node:assert/strict'
import { mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { chineseThesisPdf, twoColumnPaperPdf } from '../../renderer/e2e/support/readerPdfs.mjs'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { pressKeys, xDrag } from './run.mjs'
import { call } from './support/project.mjs'

const tab = (title) => `document.querySelector('[role="tabpanel"][aria-label="${title}"]')`
const scroller = (title) => `${tab(title)}.querySelector('.pdf-reader__scroll')`
// Page widths in points: US Letter and A4.
const WIDTH_PT = { Paper: 612, Thesis: 595.28 }
const toolbar = `document.querySelector('[role="toolbar"][aria-label="Selection"]')`

// Stores a PDF made here as a library paper's and opens it in a reader tab, page 1 drawn with its text.
async function openPaper(app, engine, name, bytes, title) {
  const { paper } = await engineCall(engine, 'POST', '/v1/references', { title })
  const scratch = mkdtempSync(join(tmpdir(), 'fenk-selection-'))
  writeFileSync(join(scratch, name), bytes)
  const { path } = await call(app, 'library_store_pdf', { paperId: paper.paper_id, sourcePath: join(scratch, name) })
  await app.execute(
    `window.dispatchEvent(new CustomEvent('wq:open-reader', { detail: { filePath: arguments[0], title: arguments[1], paperId: arguments[2] } }))`,
    path,
    title,
    paper.paper_id,
  )
  await app.waitFor(`${tab(title)}?.querySelector('[data-testid="pdf-page-1"] .pdfreader-textlayer span')`, { what: `${title} with its text` })
  return paper.paper_id
}

// Clicks a toolbar button of the reader; answers the pages' new scale once page 1's text follows it.
async function zoomWith(app, title, label) {
  const page = `${tab(title)}.querySelector('[data-testid="pdf-page-1"]')`
  const before = await app.execute(`return ${page}.getBoundingClientRect().width`)
  await app.execute(`[...${tab(title)}.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === ${JSON.stringify(label)} || b.textContent.trim() === ${JSON.stringify(label)}).click()`)
  if (label !== 'Fit') await app.waitFor(`Math.abs(${page}.getBoundingClientRect().width - ${before}) > 1`, { what: `${label} to take effect` })
  // Fit: the pages' width is the area's less its padding.
  else await app.waitFor(`Math.abs(${page}.getBoundingClientRect().width - (${scroller(title)}.clientWidth - 32)) < 2`, { what: 'Fit to take effect' })
  const scale = `${page}.getBoundingClientRect().width / ${WIDTH_PT[title]}`
  await app.waitFor(`Math.abs(parseFloat(${page}.querySelector('.pdfreader-textlayer').style.getPropertyValue('--total-scale-factor')) - (${scale})) < 0.01`, { what: 'the text to follow the zoom' })
  return app.execute(`return ${scale}`)
}

// The text lines of a page's column ("left", "right" or "all"), top first: each with its spans marked `data-line` =
// its index (the leftmost also `data-line-first`), its box in window pixels, its text and whether it is well in view.
const linesInView = (title, pageNo, column) =>
  `const view = ${scroller(title)}.getBoundingClientRect()
   const page = ${tab(title)}.querySelector('[data-testid="pdf-page-${pageNo}"]'), box = page.getBoundingClientRect()
   const spans = [...page.querySelectorAll('.pdfreader-textlayer span')].filter((s) => s.textContent.trim() && !s.classList.contains('markedContent'))
   const lines = []
   for (const span of spans) {
     const r = span.getBoundingClientRect()
     const right = r.left >= box.left + box.width / 2
     if (r.width < 1 || (${JSON.stringify(column)} === 'left' && right) || (${JSON.stringify(column)} === 'right' && !right)) continue
     const centre = (r.top + r.bottom) / 2
     const line = lines.find((l) => l.top <= centre && centre <= l.bottom)
     if (line) { line.spans.push(span); line.left = Math.min(line.left, r.left); line.right = Math.max(line.right, r.right); line.top = Math.min(line.top, r.top); line.bottom = Math.max(line.bottom, r.bottom) }
     else lines.push({ spans: [span], left: r.left, right: r.right, top: r.top, bottom: r.bottom })
   }
   lines.sort((a, b) => a.top - b.top)
   page.querySelectorAll('[data-line]').forEach((s) => { s.removeAttribute('data-line'); s.removeAttribute('data-line-first') })
   lines.forEach((line, i) => {
     line.spans.sort((a, b) => a.getBoundingClientRect().left - b.getBoundingClientRect().left).forEach((s) => s.setAttribute('data-line', i))
     line.spans[0].setAttribute('data-line-first', '')
   })
   const letter = document.createRange()
   const firstWidth = (span) => (letter.setStart(span.firstChild, 0), letter.setEnd(span.firstChild, 1), letter.getBoundingClientRect().width)
   return lines.map((line, i) => ({ index: i, left: line.left, right: line.right, top: line.top, bottom: line.bottom,
     text: line.spans.map((s) => s.textContent).join(''), first: line.spans[0].textContent, firstWidth: firstWidth(line.spans[0]),
     inView: line.top >= view.top + 20 && line.bottom <= view.bottom - 20 }))`

// Scrolls the reading area so that the point `fraction` down `page` shows `offset` pixels below its top (by
// default in its middle).
async function scrollToPoint(app, title, page, fraction, offset = null) {
  await app.execute(`const view = ${scroller(title)}, box = ${page}.getBoundingClientRect(), area = view.getBoundingClientRect()
    view.scrollTop += box.top + box.height * ${fraction} - area.top - (${offset} ?? view.clientHeight / 2)`)
  await app.waitFor(`${page}.querySelector('.pdfreader-textlayer .endOfContent')`, { what: 'the text of the page in view' })
}

// A real drag from `from` to `to` (window pixels) in eight steps, as a mouse moves.
async function drag(app, from, to) {
  const at = ([x, y], duration = 0) => ({ type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y), duration })
  const steps = Array.from({ length: 8 }, (_, i) => at([from[0] + ((to[0] - from[0]) * (i + 1)) / 8, from[1] + ((to[1] - from[1]) * (i + 1)) / 8], 20))
  await app.pointer([at(from), { type: 'pointerDown', button: 0 }, ...steps, { type: 'pointerUp', button: 0 }])
}

// Where the selection starts: the line (`data-line`) of its anchor's span and the offset in it.
const selectionStart = `const s = getSelection(), node = s.anchorNode, span = node && (node.nodeType === 1 ? node : node.parentElement).closest('span[data-line]')
  return { line: span ? Number(span.dataset.line) : null, first: Boolean(span?.hasAttribute('data-line-first')), offset: s.anchorOffset,
    text: s.toString().replace(/\\s+/g, ' ').trim() }`

// Whatever lies under a point: the text layer's own box (not a span) where the drag starts.
const underPoint = (x, y) => `const e = document.elementFromPoint(${x}, ${y}); return e ? (e.tagName === 'SPAN' ? 'span' : e.className) : null`

async function checkDragsFromBesideLines(app, title, column) {
  const page = `${tab(title)}.querySelector('[data-testid="pdf-page-1"]')`
  await app.execute(`${scroller(title)}.scrollTop = 0`)
  const zooms = [['Fit'], ['Zoom out', 'Zoom out', 'Zoom out'], ['Zoom in', 'Zoom in', 'Zoom in', 'Zoom in']]
  for (const steps of zooms) {
    let scale = 0
    for (const step of steps) scale = await zoomWith(app, title, step)
    await app.waitFor(`${page}.querySelector('.pdfreader-textlayer .endOfContent')`, { what: 'the text layer at the new scale' })
    await scrollToPoint(app, title, page, 0.3)
    const lines = await app.execute(linesInView(title, 1, column))
    const shown = lines.filter((line) => line.inView && line.index > 2)
    assert.ok(shown.length >= 4, `${title} at ${scale.toFixed(2)}: only ${shown.length} lines in view`)
    const at = `${title} at ${(scale * 100).toFixed(0)} %`

    // Four pixels left of a line's first letter, then along to the line after next.
    const line = shown[1]
    const target = lines[line.index + 2]
    const from = [line.left - 4, (line.top + line.bottom) / 2]
    assert.notEqual(await app.execute(underPoint(...from)), 'span', `${at}: the start is on a span`)
    await drag(app, from, [(target.left + target.right) / 2, (target.top + target.bottom) / 2])
    const margin = await app.execute(selectionStart)
    assert.ok(margin.line === line.index && margin.first && margin.offset === 0 && margin.text.startsWith(line.first.trim().slice(0, 4)),
      `${at}: a drag from beside "${line.text.slice(0, 30)}" selected from line ${margin.line}, offset ${margin.offset}: "${margin.text.slice(0, 60)}"`)

    // In the space between two lines, nearer the lower one.
    const upper = lines[line.index - 1]
    if (line.top - upper.bottom >= 4) {
      // A quarter of the gap above the lower line, where no span reaches.
      const y = line.top - (line.top - upper.bottom) / 4
      let between = null
      for (const share of [1 / 3, 1 / 2, 2 / 3, 1 / 4])
        if (!between && (await app.execute(underPoint(line.left + (line.right - line.left) * share, y))) !== 'span') between = [line.left + (line.right - line.left) * share, y]
      assert.ok(between, `${at}: spans cover the space between lines ${upper.index} and ${line.index}`)
      await drag(app, between, [(target.left + target.right) / 2, (target.top + target.bottom) / 2])
      const gap = await app.execute(selectionStart)
      assert.equal(gap.line, line.index, `${at}: a drag from between lines ${upper.index} and ${line.index} started on line ${gap.line}: "${gap.text.slice(0, 60)}"`)
    }
    await app.execute('getSelection().removeAllRanges()')
  }
  await zoomWith(app, title, 'Fit')
}

// The toolbar's box, the reading area's and the window's height, in window pixels.
const toolbarPlace = (title) =>
  `const bar = ${toolbar}?.getBoundingClientRect(), view = ${scroller(title)}.getBoundingClientRect()
   return bar ? { top: bar.top, bottom: bar.bottom, left: bar.left, right: bar.right, view: { top: view.top, bottom: view.bottom, left: view.left, right: view.right }, height: innerHeight, width: innerWidth } : null`

function assertInView(place, end, what) {
  assert.ok(place, `${what}: no toolbar`)
  const { view } = place
  assert.ok(place.top >= view.top && place.bottom <= view.bottom && place.bottom <= place.height && place.left >= view.left && place.right <= place.width,
    `${what}: the toolbar ${JSON.stringify(place)} is not inside the reading area`)
  assert.ok(Math.abs(place.top - end[1]) < 80, `${what}: the toolbar at y ${place.top} is far from where the drag ended, y ${end[1]}`)
}

// Drags with the real X pointer from 1.5 px inside a line's first letter to a few pixels right of the line after
// next's last letter, in the gutter (left column) or the right margin (right column), at three zooms, and keeps
// each as a highlight: what is stored runs from that first letter to that last one.
async function checkDragsToBesideLineEnds(app, paperId) {
  const page = `${tab('Paper')}.querySelector('[data-testid="pdf-page-1"]')`
  const stored = async () => (await engineCall(engine, 'GET', `/v1/papers/${paperId}/user-annotations`)).annotations
  const words = (text) => text.replace(/\s+/g, ' ').trim().split(' ')
  await app.execute(`${scroller('Paper')}.scrollTop = 0`)
  for (const steps of [['Fit'], ['Zoom out', 'Zoom out', 'Zoom out'], ['Zoom in', 'Zoom in', 'Zoom in', 'Zoom in', 'Zoom in']]) {
    let scale = 0
    for (const step of steps) scale = await zoomWith(app, 'Paper', step)
    await scrollToPoint(app, 'Paper', page, 0.45)
    for (const column of ['left', 'right']) {
      // The column's end in view, with room right of it.
      await app.execute(`const view = ${scroller('Paper')}, page = ${page}.getBoundingClientRect(), area = view.getBoundingClientRect()
        view.scrollLeft = ${column === 'left'} ? 0 : view.scrollLeft + Math.max(0, page.right - 0.06 * page.width - (area.right - 40))`)
      const at = `${(scale * 100).toFixed(0)} %, ${column === 'left' ? 'the gutter' : 'the right margin'}`
      const lines = await app.execute(linesInView('Paper', 1, column))
      const widest = Math.max(...lines.map((line) => line.right))
      // A line that starts its column and one two below that runs to the column's edge (not a paragraph's last);
      // of those, one whose first letter has a whole pixel past its middle (1–2 px in on a narrow letter), pressed.
      const pressed = (l) => Math.ceil(l.left + l.firstWidth / 2 + 0.05)
      const narrow = (l) => pressed(l) < l.left + l.firstWidth - 0.05
      const line = lines
        .filter((l, i) => l.inView && i > 0 && lines[i + 2]?.inView && widest - lines[i + 2].right < 2 && Math.abs(l.left - lines[i + 1].left) < 2)
        .sort((a, b) => narrow(b) - narrow(a))[0]
      assert.ok(line, `${at}: no three full lines in view`)
      const target = lines[line.index + 2]
      const from = [pressed(line), (line.top + line.bottom) / 2]
      const to = [target.right + 5, (target.top + target.bottom) / 2]
      assert.notEqual(await app.execute(underPoint(...to)), 'span', `${at}: the end is on a span`)
      const before = (await stored()).length
      await xDrag(app, from, to)
      await app.waitFor(toolbar, { what: 'the selection toolbar' })
      const selected = await app.execute('return getSelection().toString()')
      await app.execute(`[...${toolbar}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Highlight').setAttribute('data-test-highlight', '')`)
      await app.click('[data-test-highlight]')
      await app.waitFor(`!${toolbar}`, { what: 'the highlight to be kept' })
      const kept = (await stored()).slice(before)
      assert.equal(kept.length, 1, `${at}: ${kept.length} highlights kept`)
      const text = kept[0].quoted_text
      const [first, last] = [words(line.first)[0], words(target.text).at(-1)]
      assert.ok(text.startsWith(first) && text.endsWith(last) && kept[0].rects.length === 3,
        `${at}: a drag from "${first}" to beside "${last}" (its first letter ${line.firstWidth.toFixed(1)} px wide) kept ${text.length} characters in ${kept[0].rects.length} rectangles, "${text.slice(0, 40)}…${text.slice(-40)}" (selected ${selected.length})`)
    }
  }
  await zoomWith(app, 'Paper', 'Fit')
}

// Drags with the real X pointer from beside a line's start to beside the next line's end, keeps it as a
// highlight and answers what the engine stored and the two lines' texts.
async function highlightTwoLines(app, title, column, pick) {
  const page = `${tab(title)}.querySelector('[data-testid="pdf-page-1"]')`
  await zoomWith(app, title, 'Fit')
  await scrollToPoint(app, title, page, 0.3)
  const lines = await app.execute(linesInView(title, 1, column))
  const line = lines.find((l, i) => l.inView && i > 2 && lines[i + 1]?.inView && pick(l, lines[i + 1]))
  assert.ok(line, `${title}: no two lines in view`)
  const next = lines[line.index + 1]
  const before = (await engineCall(engine, 'GET', `/v1/papers/${paperIds[title]}/user-annotations`)).annotations.length
  await xDrag(app, [line.left - 4, (line.top + line.bottom) / 2], [next.right + 5, (next.top + next.bottom) / 2])
  await app.waitFor(toolbar, { what: 'the selection toolbar' })
  await app.execute(`[...${toolbar}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Highlight').setAttribute('data-test-highlight', '')`)
  await app.click('[data-test-highlight]')
  await app.waitFor(`!${toolbar}`, { what: 'the highlight to be kept' })
  const kept = (await engineCall(engine, 'GET', `/v1/papers/${paperIds[title]}/user-annotations`)).annotations.slice(before)
  assert.equal(kept.length, 1, `${title}: ${kept.length} highlights kept`)
  return { quote: kept[0].quoted_text, lines: [line.text, next.text].map((text) => text.replace(/\s+/g, ' ').trim()) }
}

let engine
let paperId
const paperIds = {}

export const tests = [
  {
    name: 'a drag from beside a line of a two-column paper starts at that line, at several zooms',
    async run(app) {
      engine = await waitForEngine(app)
      paperId = await openPaper(app, engine, 'paper.pdf', twoColumnPaperPdf(), 'Paper')
      await checkDragsFromBesideLines(app, 'Paper', 'left')
      console.log(`     screenshot: ${await app.screenshot('selection-beside-line')}`)
    },
  },
  {
    name: 'the toolbar of a drag into the next column or onto the next page shows where the drag ended, and keeps the highlight',
    async run(app) {
      const page = (n) => `${tab('Paper')}.querySelector('[data-testid="pdf-page-${n}"]')`
      await zoomWith(app, 'Paper', 'Fit')
      // Page 1's top in view: from the left column's sixth line into the right column's first.
      await scrollToPoint(app, 'Paper', page(1), 0, 8)
      const left = await app.execute(linesInView('Paper', 1, 'left'))
      const right = await app.execute(linesInView('Paper', 1, 'right'))
      const from = [left[5].left + 2, (left[5].top + left[5].bottom) / 2]
      const to = [(right[0].left + right[0].right) / 2, (right[0].top + right[0].bottom) / 2]
      await drag(app, from, to)
      await app.waitFor(toolbar, { what: 'the selection toolbar' })
      assertInView(await app.execute(toolbarPlace('Paper')), to, 'into the next column')
      console.log(`     screenshot: ${await app.screenshot('selection-next-column')}`)

      // Page 1's foot and page 2's head in view: from the right column's last line onto page 2's first.
      await app.execute('getSelection().removeAllRanges()')
      await scrollToPoint(app, 'Paper', page(2), 0)
      const foot = (await app.execute(linesInView('Paper', 1, 'right'))).filter((line) => !line.text.includes('Preprint'))
      const head = await app.execute(linesInView('Paper', 2, 'left'))
      const last = foot.at(-1)
      const start = [last.left + 2, (last.top + last.bottom) / 2]
      const end = [(head[0].left + head[0].right) / 2, (head[0].top + head[0].bottom) / 2]
      await drag(app, start, end)
      await app.waitFor(toolbar, { what: 'the selection toolbar' })
      assertInView(await app.execute(toolbarPlace('Paper')), end, 'onto the next page')
      console.log(`     screenshot: ${await app.screenshot('selection-next-page')}`)

      // The toolbar keeps what was selected, as a click of a user's pointer.
      await app.execute(`[...${toolbar}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Highlight').setAttribute('data-test-highlight', '')`)
      await app.click('[data-test-highlight]')
      await app.waitFor(`${page(2)}.querySelector('.pdf-page__mark--user') && ${page(1)}.querySelector('.pdf-page__mark--user')`, { what: 'the highlight on both pages' })
    },
  },
  {
    name: 'the toolbar of a selection stays under its last word as the zoom keys move the words',
    async run(app) {
      engine ??= await waitForEngine(app)
      paperId ??= await openPaper(app, engine, 'paper.pdf', twoColumnPaperPdf(), 'Paper')
      const page = `${tab('Paper')}.querySelector('[data-testid="pdf-page-1"]')`
      await zoomWith(app, 'Paper', 'Fit')
      await app.execute('getSelection().removeAllRanges()')
      await scrollToPoint(app, 'Paper', page, 0.25)
      const line = (await app.execute(linesInView('Paper', 1, 'left'))).find((l) => l.inView && l.index > 2)
      const y = (line.top + line.bottom) / 2
      await xDrag(app, [line.left + 2, y], [line.left + (line.right - line.left) / 2, y])
      await app.waitFor(toolbar, { what: 'the selection toolbar' })
      // Below the selection's last line, from its right end; the pointer stays over the page for the keys.
      const beside = `const rects = [...getSelection().getRangeAt(0).getClientRects()].filter((r) => r.width > 1 && r.height > 1)
        const last = rects.at(-1), bar = ${toolbar}.getBoundingClientRect()
        return { bar: [bar.left, bar.top], end: [last.right, last.bottom], near: Math.abs(bar.left - last.right) < 3 && bar.top - last.bottom >= 0 && bar.top - last.bottom < 12 }`
      assert.ok((await app.execute(beside)).near, `the toolbar is not under the selection: ${JSON.stringify(await app.execute(beside))}`)
      for (const key of ['ctrl+equal', 'ctrl+equal', 'ctrl+minus']) {
        const width = await app.execute(`return ${page}.getBoundingClientRect().width`)
        pressKeys(app, key)
        await app.waitFor(`Math.abs(${page}.getBoundingClientRect().width - ${width}) > 1`, { what: `${key} to zoom` })
        await app.waitFor(`!getSelection().isCollapsed && ${toolbar}`, { what: 'the selection kept' })
        // The toolbar follows once the zoomed pages are laid out, a frame or more after the page's width changed.
        await app.waitFor(`(() => { ${beside} })().near`, { timeoutMs: 10000 }).catch(() => {})
        const place = await app.execute(beside)
        assert.ok(place.near, `after ${key} the toolbar at ${place.bar} is not under the selection's end at ${place.end}`)
      }
    },
  },
  {
    name: 'a real drag that ends just right of a line, in the gutter or the right margin, ends there, at several zooms',
    async run(app) {
      engine ??= await waitForEngine(app)
      paperId ??= await openPaper(app, engine, 'paper.pdf', twoColumnPaperPdf(), 'Paper')
      await checkDragsToBesideLineEnds(app, paperId)
      console.log(`     screenshot: ${await app.screenshot('selection-line-ends')}`)
    },
  },
  {
    name: 'a drag from beside or between the lines of a Chinese thesis starts at the nearest line, at several zooms',
    async run(app) {
      await openPaper(app, engine, 'thesis.pdf', chineseThesisPdf(), 'Thesis')
      await checkDragsFromBesideLines(app, 'Thesis', 'all')
    },
  },
  {
    name: 'a highlight over two lines quotes them with a space between, none in Chinese or after a hyphen, and Notes shows that quote',
    async run(app) {
      engine ??= await waitForEngine(app)
      // A reader tab opened from elsewhere takes the place of the one before it.
      paperIds.Paper = await openPaper(app, engine, 'paper.pdf', twoColumnPaperPdf(), 'Paper')
      // Two lines of the left column, the first not ending in a hyphen.
      const english = await highlightTwoLines(app, 'Paper', 'left', (line) => !line.text.trim().endsWith('-'))
      // The lines' texts leave out the spans that hold only a space: the words must agree, and a space part the lines.
      const [a, b] = english.lines
      const bare = (text) => text.replace(/\s+/g, '')
      assert.equal(bare(english.quote), bare(a + b))
      assert.ok(english.quote.includes(`${a.split(' ').at(-1)} ${b.slice(0, 3)}`), `"${english.quote}" runs "${a}" into "${b}"`)
      const card = `[...${tab('Paper')}.querySelectorAll('.kit-tab__button')].find((b) => b.textContent.trim() === 'Notes')`
      await app.execute(`${card}.setAttribute('data-test-notes', '')`)
      await app.click('[data-test-notes]')
      await app.waitFor(`[...${tab('Paper')}.querySelectorAll('article .reader-note__quote')].some((q) => q.textContent === ${JSON.stringify(english.quote)})`, { what: `Notes quoting "${english.quote}"` })

      // A line ending in a hyphen: the word it broke stays one word.
      const broken = await highlightTwoLines(app, 'Paper', 'left', (line) => line.text.trim().endsWith('-'))
      const [c, d] = broken.lines
      assert.equal(bare(broken.quote), bare(c + d))
      assert.ok(broken.quote.includes(`${c.split(' ').at(-1)}${d.slice(0, 3)}`), `"${broken.quote}" parts the word "${c.split(' ').at(-1)}" of "${c}" from "${d}"`)

      paperIds.Thesis = await openPaper(app, engine, 'thesis.pdf', chineseThesisPdf(), 'Thesis')
      const chinese = await highlightTwoLines(app, 'Thesis', 'all', () => true)
      assert.equal(chinese.quote, chinese.lines.join('').replace(/\s+/g, ''))
    },
  },
]
