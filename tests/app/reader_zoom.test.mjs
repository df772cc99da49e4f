// Zooming a PDF in the real window: the View menu's Ctrl+=, Ctrl+- and Ctrl+0, pressed as real keys through the X
// server, zoom the PDF under the pointer and the interface elsewhere; Ctrl and the real wheel zoom about the word
// under the pointer; at every zoom the selectable text ends where
// the printed words end, and below 100 % the words stay where they are printed, in a guide TeX Live ships.
import assert from 'node:assert/strict'
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { execFileSync } from 'node:child_process'
import { appWindow, pressKeys } from './run.mjs'
import { pageOrigin } from './support/pointer.mjs'
import { call } from './support/project.mjs'

const paper = join(dirname(fileURLToPath(import.meta.url)), '../../renderer/reader/fixtures/paper/main.pdf')
const guide = '/usr/share/doc/texlive-doc/latex/l2tabu/l2tabu.pdf'
const A4_WIDTH_PT = 595.276

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

// Stores a PDF as a paper's and opens it in a reader tab titled `title`, page 1 drawn.
async function openStored(app, sourcePath, title) {
  const scratch = mkdtempSync(join(tmpdir(), 'fenk-reader-zoom-'))
  const copy = join(scratch, 'paper.pdf')
  writeFileSync(copy, readFileSync(sourcePath))
  const { path } = await call(app, 'library_store_pdf', { paperId: title.toLowerCase(), sourcePath: copy })
  await app.execute(
    `window.dispatchEvent(new CustomEvent('wq:open-reader', { detail: { filePath: arguments[0], title: arguments[1] } }))`,
    path,
    title,
  )
  await app.waitFor(`document.querySelector('[role="tabpanel"][aria-label="${title}"] [data-testid="pdf-page-1"] canvas')?.width > 0`, { what: `${title} drawn` })
}

// Moves the pointer over an element, as a mouse does.
async function hover(app, element) {
  const pointer = { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' } }
  const actions = [{ ...pointer, actions: [{ type: 'pointerMove', origin: element, x: 0, y: 0 }] }]
  await app.driver.request('POST', `${app.session}/actions`, { actions })
  await app.driver.request('DELETE', `${app.session}/actions`)
}

const pageWidth = (title) =>
  `document.querySelector('[role="tabpanel"][aria-label="${title}"] [data-testid="pdf-page-1"]').getBoundingClientRect().width`
const interfaceZoom = `document.documentElement.style.zoom`

export const tests = [
  {
    name: 'Ctrl+=, Ctrl+- and Ctrl+0 over a PDF zoom the PDF and leave the interface as it is',
    async run(app) {
      await openStored(app, paper, 'Quokkas')
      await hover(app, await app.execute(`return document.querySelector('[role="tabpanel"][aria-label="Quokkas"] [data-testid="pdf-page-1"]')`))
      const before = await app.execute(`return ${pageWidth('Quokkas')}`)

      pressKeys(app, 'ctrl+equal')
      await app.waitFor(`Math.abs(${pageWidth('Quokkas')} - ${before * 1.2}) < 1`, { what: 'the PDF zoomed in' })
      pressKeys(app, 'ctrl+minus', 'ctrl+minus')
      await app.waitFor(`Math.abs(${pageWidth('Quokkas')} - ${before / 1.2}) < 1`, { what: 'the PDF zoomed out' })
      assert.equal(await app.execute(`return ${interfaceZoom}`), '')

      // Ctrl+0 fits the page to the reading area's width.
      pressKeys(app, 'ctrl+0')
      const fitted = `document.querySelector('[role="tabpanel"][aria-label="Quokkas"] .pdf-reader__scroll').clientWidth - 32`
      await app.waitFor(`Math.abs(${pageWidth('Quokkas')} - (${fitted})) < 1`, { what: 'the PDF fitted to the width' })
      assert.equal(await app.execute(`return ${interfaceZoom}`), '')
    },
  },
  {
    name: 'the same keys over the Plan zoom the interface and leave the PDF as it is',
    async run(app) {
      // The hidden tab's page keeps its size in its style.
      const pdfSize = `document.querySelector('[role="tabpanel"][aria-label="Quokkas"] [data-testid="pdf-page-1"]').style.width`
      const fitted = await app.execute(`return ${pdfSize}`)
      const plan = 'nav[aria-label="Sections"] button[aria-label="Plan"]'
      await app.click(plan)
      await app.waitFor(`document.querySelector('${plan}').getAttribute('aria-current') === 'page'`, { what: 'the Plan' })
      await hover(app, await app.execute(`return document.querySelector('main')`))

      pressKeys(app, 'ctrl+equal')
      await app.waitFor(`${interfaceZoom} === '1.1'`, { what: 'the interface zoomed in' })
      pressKeys(app, 'ctrl+0')
      await app.waitFor(`${interfaceZoom} === ''`, { what: 'the interface back to its size' })
      await sleep(200)
      assert.equal(await app.execute(`return ${pdfSize}`), fitted)
    },
  },
  {
    name: "the selectable text of a line ends where its printed words end, at every zoom",
    async run(app) {
      await openStored(app, guide, 'Guide')
      const holder = `document.querySelector('[role="tabpanel"][aria-label="Guide"] [data-testid="pdf-page-1"]')`
      await app.waitFor(`${holder}.querySelector('.pdfreader-textlayer span')`, { what: 'the text layer' })
      // The longest line that is one span alone on its height and ends in a letter: where its ink ends on the
      // canvas, and where the span ends.
      const edges = `
        const holder = ${holder}, canvas = holder.querySelector('canvas'), page = holder.getBoundingClientRect()
        const spans = [...holder.querySelectorAll('.pdfreader-textlayer span')].filter((s) => s.textContent.trim())
        const boxes = spans.map((s) => s.getBoundingClientRect())
        const alone = spans.filter((s, i) => /\\p{L}$/u.test(s.textContent) &&
          boxes.every((b, j) => j === i || b.bottom <= boxes[i].top + 1 || b.top >= boxes[i].bottom - 1))
        const span = alone.sort((a, b) => b.textContent.length - a.textContent.length)[0]
        const box = span.getBoundingClientRect(), k = canvas.width / page.width
        const top = Math.round((box.top - page.top + box.height * 0.3) * k), rows = Math.max(1, Math.round(box.height * 0.4 * k))
        const ink = canvas.getContext('2d', { willReadFrequently: true }).getImageData(0, top, canvas.width, rows).data
        let right = 0
        for (let x = canvas.width - 1; x >= 0 && right === 0; x--)
          for (let y = 0; y < rows; y++) if (ink[(y * canvas.width + x) * 4] < 160) { right = x + 1; break }
        return { text: span.textContent, span: box.right - page.left, ink: right / k, width: page.width }`
      let width = await app.execute(`return ${holder}.getBoundingClientRect().width`)
      for (const button of ['Zoom out', 'Zoom in', 'Zoom in', 'Zoom in']) {
        await app.execute(`document.querySelector('[role="tabpanel"][aria-label="Guide"] [aria-label="${button}"]').click()`)
        const factor = button === 'Zoom in' ? 1.2 : 1 / 1.2
        await app.waitFor(`Math.abs(${holder}.getBoundingClientRect().width - ${width * factor}) < 1`, { what: `${button}` })
        width *= factor
        // The canvas is drawn again 120 ms after a zoom; its new size says it is.
        await app.waitFor(`Math.abs(${holder}.querySelector('canvas').width / ${holder}.getBoundingClientRect().width - devicePixelRatio) < 0.01`, { what: 'the redrawn page' })
        const line = await app.execute(edges)
        assert.ok(Math.abs(line.span - line.ink) <= 3, `at ${(line.width / 595.28).toFixed(2)}× "${line.text}" ends at ${line.span.toFixed(1)} px, its ink at ${line.ink.toFixed(1)}`)
      }
    },
  },
  {
    name: 'below 100 % the selectable words stay over their printed words and each line is as tall as its type',
    async run(app) {
      const holder = `document.querySelector('[role="tabpanel"][aria-label="Guide"] [data-testid="pdf-page-1"]')`
      await app.execute(`[...document.querySelectorAll('[role="tabpanel"][aria-label="Guide"] button')].find((b) => b.textContent === 'Fit').click()`)
      await app.waitFor(`Math.abs(${holder}.getBoundingClientRect().width - ${holder}.closest('.pdf-reader__scroll').clientWidth + 32) < 1`, { what: 'the page fitted' })
      // The left edge of each word of page 1's longest line, in points from the page's left; and how much shorter
      // than its type each line's box is, in pixels.
      const measure = `
        const page = ${holder}.getBoundingClientRect(), scale = page.width / ${A4_WIDTH_PT}
        const spans = [...${holder}.querySelectorAll('.pdfreader-textlayer span')].filter((s) => s.firstChild?.nodeType === 3)
        const line = spans.sort((a, b) => b.textContent.length - a.textContent.length)[0]
        const words = [...line.textContent.matchAll(/\\S+/g)].map((word) => {
          const range = document.createRange()
          range.setStart(line.firstChild, word.index)
          range.setEnd(line.firstChild, word.index + word[0].length)
          return (range.getBoundingClientRect().left - page.left) / scale
        })
        const short = Math.max(...spans.map((s) => parseFloat(s.style.getPropertyValue('--font-height')) * scale - s.getBoundingClientRect().height))
        return { scale, text: line.textContent, words, short }`
      const settled = async () => {
        await app.waitFor(`${holder}.querySelector('.pdfreader-textlayer span')`, { what: 'the text layer' })
        await sleep(300)
        return app.execute(measure)
      }
      const full = await settled()
      assert.ok(full.words.length >= 8, full.text)
      for (const target of [0.58, 0.48]) {
        while ((await app.execute(`return ${holder}.getBoundingClientRect().width / ${A4_WIDTH_PT}`)) > target + 0.02) {
          const width = await app.execute(`return ${holder}.getBoundingClientRect().width`)
          await app.execute(`document.querySelector('[role="tabpanel"][aria-label="Guide"] [aria-label="Zoom out"]').click()`)
          await app.waitFor(`${holder}.getBoundingClientRect().width < ${width - 1}`, { what: 'zoomed out' })
        }
        const small = await settled()
        assert.equal(small.text, full.text)
        const apart = small.words.map((x, i) => Math.abs(x - full.words[i]) * small.scale)
        assert.ok(Math.max(...apart) < 0.6, `at ${small.scale.toFixed(2)}× the words of "${full.text}" are ${apart.map((d) => d.toFixed(1)).join(', ')} px from where they are at ${full.scale.toFixed(2)}×`)
        assert.ok(small.short < 0.2, `at ${small.scale.toFixed(2)}× a line's box is ${small.short.toFixed(2)} px shorter than its type`)
      }
    },
  },
  {
    name: 'Ctrl and the real wheel over a word zoom about that word: in from Fit, out below it, in again past it',
    async run(app) {
      await openStored(app, paper, 'Wheel')
      const panel = `document.querySelector('[role="tabpanel"][aria-label="Wheel"]')`
      const scroller = `${panel}.querySelector('.pdf-reader__scroll')`
      const holder = `${panel}.querySelector('[data-testid="pdf-page-3"]')`
      await app.execute(`[...${panel}.querySelectorAll('button')].find((b) => b.textContent === 'Fit').click()`)
      await app.waitFor(`Math.abs(${holder}.getBoundingClientRect().width - ${scroller}.clientWidth + 32) < 1`, { what: 'the pages fitted' })
      // Page 3's "wallaby", right of the page's middle where a sideways drift shows most, brought to the view's middle.
      const word = `(() => {
        const span = [...${holder}.querySelectorAll('.pdfreader-textlayer span')].find((s) => /wallaby/.test(s.textContent))
        if (!span) return null
        const text = span.firstChild, at = text.textContent.indexOf('wallaby'), range = document.createRange()
        range.setStart(text, at)
        range.setEnd(text, at + 7)
        return range.getBoundingClientRect()
      })()`
      await app.execute(`${scroller}.scrollTop += ${holder}.getBoundingClientRect().top + 100 - ${scroller}.getBoundingClientRect().top`)
      // The text layer is built again as the page is drawn again: the word is looked for until it is there.
      const measured = async (script) => {
        for (;;) {
          await app.waitFor(word, { what: "page 3's word" })
          const answer = await app.execute(`const box = ${word}; if (!box) return null; ${script}`)
          if (answer !== null) return answer
        }
      }
      await measured(`${scroller}.scrollTop += box.top - ${scroller}.getBoundingClientRect().top - ${scroller}.clientHeight / 2; return true`)
      const origin = await pageOrigin(app)
      // The wheel events seen, and how many gestures they made: each previews with a scaling transform.
      await app.execute(`window.__wheels = []; ${scroller}.addEventListener('wheel', (event) => window.__wheels.push(event.timeStamp))
        const pages = ${panel}.querySelector('.pdf-reader__pages'), scaled = (style) => (style ?? '').includes('scale(')
        new MutationObserver((records) => {
          const styles = [...records.map((r) => r.oldValue), pages.getAttribute('style')]
          for (let i = 1; i < styles.length; i++) if (scaled(styles[i]) && !scaled(styles[i - 1])) window.__gestures++
        }).observe(pages, { attributes: true, attributeFilter: ['style'], attributeOldValue: true })`)
      // All notches arrived, the zoom committed and its correction eased out.
      const settled = (notches) => `window.__wheels.length === ${notches} && (() => { const style = ${panel}.querySelector('.pdf-reader__pages').style; return style.transform === '' && style.willChange === '' })()`
      // Zooming out, the page grows narrower than the view and is centred: only the height can be kept then, and
      // also going back in when the busy machine delivers the notches apart, as gestures of their own.
      for (const [button, notches, what, sideways] of [['4', 1, 'in from Fit', true], ['5', 2, 'out below Fit', false], ['4', 2, 'in past Fit', true]]) {
        const before = await measured(`const page = ${holder}.getBoundingClientRect(), x = box.left + box.width / 2, y = box.top + box.height / 2
          return { x, y, fx: (x - page.left) / page.width, fy: (y - page.top) / page.height, width: page.width }`)
        await app.execute('window.__wheels = []; window.__gestures = 0')
        execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'mousemove', '--sync', String(Math.round(origin.x + before.x)), String(Math.round(origin.y + before.y)),
          'keydown', 'ctrl', 'click', '--repeat', String(notches), '--delay', '30', button, 'keyup', 'ctrl'])
        const bigger = button === '4'
        await app.waitFor(`${holder}.getBoundingClientRect().width ${bigger ? '>' : '<'} ${before.width} ${bigger ? '+' : '-'} 20 && ${settled(notches)}`, { what: `the wheel zooming ${what}` })
        const [dx, dy] = await app.execute(`const page = ${holder}.getBoundingClientRect()
          return [page.left + ${before.fx} * page.width - ${Math.round(before.x)}, page.top + ${before.fy} * page.height - ${Math.round(before.y)}]`)
        const gestures = await app.execute('return window.__gestures')
        assert.ok((!sideways || gestures > 1 || Math.abs(dx) < 2) && Math.abs(dy) < 2, `zooming ${what} moved the word under the pointer by ${dx.toFixed(1)}, ${dy.toFixed(1)} px`)
      }
    },
  },
]
