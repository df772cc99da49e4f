// Reading a PDF with the keyboard and the pointer in the real window, with real keys through the X server: the keys
// keep scrolling after a click on a page's text, after End and after a thumbnail; the zoom keys of the keypad and
// Ctrl++ zoom the PDF that is hovered or holds the focus, in a reader tab and in the workspace's PDF pane, which
// scrolls over the whole of a page zoomed wider than itself; a double click finds its word at every interface
// zoom; the page position names the page that is showing; pages fitted to the width keep the page being read as the
// thumbnails open and close. The PDF is a 25-page guide TeX Live ships.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { spacedVerticalJapanesePdf, VERTICAL_COLUMNS } from '../../renderer/e2e/support/readerPdfs.mjs'
import { appWindow, pressKeys, xDrag } from './run.mjs'
import { clickAt, pageOrigin } from './support/pointer.mjs'
import { call, openProject, seedProject } from './support/project.mjs'
import { stillFrames } from './support/ui.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const guide = '/usr/share/doc/texlive-doc/latex/l2tabu/l2tabu.pdf'
const A4_WIDTH_PT = 595.276

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

const tab = (title) => `document.querySelector('[role="tabpanel"][aria-label="${title}"]')`
const scroller = (title) => `${tab(title)}.querySelector('.pdf-reader__scroll')`
const position = (title) => `${tab(title)}.querySelector('[data-testid="pdf-page-position"]')?.textContent`
const interfaceZoom = `document.documentElement.style.zoom`

// Stores the guide as a paper's PDF and opens it in a reader tab titled `title` (with `extra` in its target),
// page 1 drawn; answers the stored path.
async function openGuide(app, title, extra = {}) {
  const scratch = mkdtempSync(join(tmpdir(), 'fenk-reader-keys-'))
  writeFileSync(join(scratch, 'guide.pdf'), readFileSync(guide))
  const { path } = await call(app, 'library_store_pdf', { paperId: title.toLowerCase(), sourcePath: join(scratch, 'guide.pdf') })
  await app.execute(
    `window.dispatchEvent(new CustomEvent('wq:open-reader', { detail: { filePath: arguments[0], title: arguments[1], ...arguments[2] } }))`,
    path,
    title,
    extra,
  )
  await app.waitFor(`${tab(title)}?.querySelector('[data-testid="pdf-page-25"]') && ${tab(title)}.querySelector('[data-testid="pdf-page-1"] canvas')?.width > 0`, { what: `${title} drawn` })
  return path
}

// Where the centre of an element's part in the window is, in window pixels, where a pointer goes to reach it: its
// box is measured in the page's own pixels, which the interface zoom multiplies.
const centreOf = (app, element) =>
  app.execute(
    `const box = arguments[0].getBoundingClientRect(), zoom = parseFloat(document.documentElement.style.zoom) || 1
     const left = Math.max(box.left * zoom, 0), right = Math.min(box.right * zoom, innerWidth)
     const top = Math.max(box.top * zoom, 0), bottom = Math.min(box.bottom * zoom, innerHeight)
     return [Math.round((left + right) / 2), Math.round((top + bottom) / 2)]`,
    element,
  )

const moveTo = ([x, y]) => ({ type: 'pointerMove', origin: 'viewport', x, y })
const click = [{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]

// The first span of page `pageNo`'s text layer holding a word of at least `length` letters.
const wordSpan = (title, pageNo, length = 6) =>
  `[...${tab(title)}.querySelectorAll('[data-testid="pdf-page-${pageNo}"] .pdfreader-textlayer span')].find((s) => new RegExp('\\\\p{L}{${length}}', 'u').test(s.textContent))`

// Presses `key` in the guide until `condition` holds, at most `limit` times: each press once the last one's
// scrolling is over, so that keys waiting on a busy machine do not carry the view past the place looked for.
async function pressUntil(app, key, condition, limit, what) {
  const area = scroller('Guide')
  for (let i = 0; i < limit; i++) {
    if (await app.execute(`return Boolean(${condition})`)) return
    const before = await app.execute(`return ${area}.scrollTop`)
    pressKeys(app, key)
    await app.waitFor(`${area}.scrollTop !== ${before}`, { what: `${what}: ${key} scrolling` })
    await stillFrames(app, area)
  }
  await app.waitFor(condition, { what })
}

export const tests = [
  {
    name: 'the reading keys keep scrolling after a click on page text, after End and after a thumbnail',
    async run(app) {
      await openGuide(app, 'Guide')
      await app.waitFor(wordSpan('Guide', 1), { what: "page 1's text" })
      await app.pointer([moveTo(await centreOf(app, await app.execute(`return ${wordSpan('Guide', 1)}`))), ...click])
      assert.ok(await app.execute(`return document.activeElement === ${scroller('Guide')}`), 'the click gave the reading area the focus')

      // Page 1 is released 600 px after it leaves the view; the keys go on past page 3 to page 8.
      await pressUntil(app, 'Next', `${position('Guide')} === 'Page 8 / 25'`, 40, 'Page Down to page 8')
      const top = await app.execute(`return ${scroller('Guide')}.scrollTop`)
      for (let i = 0; i < 10; i++) pressKeys(app, 'Down')
      await app.waitFor(`${scroller('Guide')}.scrollTop > ${top + 100}`, { what: 'the arrows scrolling' })

      pressKeys(app, 'End')
      await app.waitFor(`${position('Guide')} === 'Page 25 / 25'`, { what: 'End to the last page' })
      pressKeys(app, 'Home')
      await app.waitFor(`${scroller('Guide')}.scrollTop === 0`, { what: 'Home to the top' })
      pressKeys(app, 'Next')
      await app.waitFor(`${scroller('Guide')}.scrollTop > 200`, { what: 'Page Down after Home' })

      // The rail draws the thumbnails near its view, not all 25.
      await app.execute(`${tab('Guide')}.querySelector('[aria-label="Show page thumbnails"]').click()`)
      const drawn = `[...${tab('Guide')}.querySelectorAll('.pdf-thumbs canvas')].filter((c) => c.width > 0).length`
      await app.waitFor(`${drawn} > 2`, { what: 'the first thumbnails drawn' })
      await sleep(600)
      const early = await app.execute(`return ${drawn}`)
      assert.ok(early < 15, `${early} of 25 thumbnails drawn at once`)

      // Scrolled down the rail, page 12's thumbnail is drawn as it comes near, and leads to its page.
      const thumb = `${tab('Guide')}.querySelector('[data-testid="pdf-thumb-12"]')`
      await app.execute(`${thumb}.scrollIntoView({ block: 'center' })`)
      await app.waitFor(`${thumb}.querySelector('canvas').width > 0`, { what: 'the thumbnail drawn once near' })
      await app.pointer([moveTo(await centreOf(app, await app.execute(`return ${thumb}`))), ...click])
      await app.waitFor(`${position('Guide')} === 'Page 12 / 25'`, { what: 'the thumbnail leading to page 12' })
      const atThumb = await app.execute(`return ${scroller('Guide')}.scrollTop`)
      pressKeys(app, 'Next')
      await app.waitFor(`${scroller('Guide')}.scrollTop > ${atThumb + 200}`, { what: 'Page Down after the thumbnail' })
      console.log(`     screenshot: ${await app.screenshot('reader-keys')}`)
    },
  },
  {
    name: 'the page position names the page covering most of the view as the arrows scroll past pages at 58 %',
    async run(app) {
      for (let i = 0; i < 3; i++) await app.execute(`${tab('Guide')}.querySelector('[aria-label="Zoom out"]').click()`)
      const page = (n) => `${tab('Guide')}.querySelector('[data-page-no="${n}"]')`
      await app.waitFor(`Math.abs(${page(1)}.getBoundingClientRect().width / ${A4_WIDTH_PT} - 0.5787) < 0.01`, { what: 'the pages at 58 %' })
      // How far page n's top is below the view's top.
      const below = (n) => `(${page(n)}.getBoundingClientRect().top - ${scroller('Guide')}.getBoundingClientRect().top)`
      await app.execute(`${scroller('Guide')}.scrollTop += ${below(6)}; ${scroller('Guide')}.focus()`)
      await app.waitFor(`${position('Guide')} === 'Page 6 / 25'`, { what: 'page 6 at the top' })

      // Up until page 4 is named, then down until only a sliver of it is left above pages 5 and 6.
      await pressUntil(app, 'Up', `${position('Guide')} === 'Page 4 / 25'`, 40, 'the arrows up to page 4')
      await pressUntil(app, 'Down', `${below(5)} < 100`, 40, 'the arrows down to page 5')
      await app.execute(`${scroller('Guide')}.scrollTop += ${below(5)} - 20`)
      assert.ok(await app.execute(`return ${below(6)} < ${scroller('Guide')}.clientHeight`), 'pages 5 and 6 in view')
      await app.waitFor(`${position('Guide')} === 'Page 5 / 25'`, { what: 'page 5 named' })
    },
  },
  {
    name: 'Ctrl++ and the keypad zoom the PDF when hovered or holding the focus, and the interface elsewhere',
    async run(app) {
      const width = `${tab('Guide')}.querySelector('[data-testid="pdf-page-6"]').getBoundingClientRect().width`
      let before = await app.execute(`return ${width}`)
      const zoomsTo = async (key, factor, what) => {
        pressKeys(app, key)
        await app.waitFor(`Math.abs(${width} - ${before * factor}) < 1`, { what })
        before *= factor
        assert.equal(await app.execute(`return ${interfaceZoom}`), '')
      }
      await app.pointer([moveTo(await centreOf(app, await app.execute(`return ${tab('Guide')}.querySelector('[data-testid="pdf-page-6"]')`)))])
      await zoomsTo('ctrl+plus', 1.2, 'Ctrl++ zooming the PDF in once')
      await zoomsTo('ctrl+KP_Add', 1.2, 'Ctrl+keypad + zooming in')
      await zoomsTo('ctrl+KP_Subtract', 1 / 1.2, 'Ctrl+keypad − zooming out')
      pressKeys(app, 'ctrl+KP_0')
      const fitted = `${scroller('Guide')}.clientWidth - 32`
      await app.waitFor(`Math.abs(${width} - (${fitted})) < 1`, { what: 'Ctrl+keypad 0 fitting the width' })
      before = await app.execute(`return ${width}`)

      // A click on a page gives it the focus: the keys zoom it with the pointer over the toolbar's title.
      const middle = await centreOf(app, await app.execute(`return ${scroller('Guide')}`))
      assert.ok(await app.execute(`return document.elementFromPoint(...arguments).closest('[data-pdf-page]') !== null`, ...middle), 'a page in the middle')
      await app.pointer([moveTo(middle), ...click])
      await app.pointer([moveTo(await centreOf(app, await app.execute(`return ${tab('Guide')}.querySelector('.pdf-toolbar__title')`)))])
      await zoomsTo('ctrl+minus', 1 / 1.2, 'Ctrl+- zooming the focused PDF out')
      // So they do while the user types in its search box.
      await app.click(`[role="tabpanel"][aria-label="Guide"] input[aria-label="Search in document"]`)
      await zoomsTo('ctrl+plus', 1.2, 'Ctrl++ zooming the PDF from its search box')

      // Over the Plan, the interface.
      const plan = 'nav[aria-label="Sections"] button[aria-label="Plan"]'
      await app.click(plan)
      await app.waitFor(`document.querySelector('${plan}').getAttribute('aria-current') === 'page'`, { what: 'the Plan' })
      await app.pointer([moveTo(await centreOf(app, await app.execute(`return document.querySelector('main')`)))])
      pressKeys(app, 'ctrl+plus')
      await app.waitFor(`${interfaceZoom} === '1.1'`, { what: 'Ctrl++ zooming the interface in once' })
      pressKeys(app, 'ctrl+KP_Add')
      await app.waitFor(`${interfaceZoom} === '1.2'`, { what: 'Ctrl+keypad + zooming the interface' })
      pressKeys(app, 'ctrl+KP_Subtract')
      await app.waitFor(`${interfaceZoom} === '1.1'`, { what: 'Ctrl+keypad − zooming the interface out' })
      pressKeys(app, 'ctrl+KP_0')
      await app.waitFor(`${interfaceZoom} === ''`, { what: 'Ctrl+keypad 0 resetting the interface' })
    },
  },
  {
    name: 'a double click on a compiled PDF finds the word under the pointer at 100 % and 130 % interface zoom',
    async run(app) {
      // The reverse search the double click asks for, recorded in place of SyncTeX.
      await openGuide(app, 'Built', { source: { root: '/manuscripts/guide', mainTexPath: 'main.tex' } })
      await app.execute(`window.__reverse = []
        window.fenk.project.synctexReverse = (root, main, page, x, y) => (window.__reverse.push({ page, x, y }), Promise.reject(new Error('recorded')))`)
      const holder = `${tab('Built')}.querySelector('[data-testid="pdf-page-1"]')`
      await app.waitFor(wordSpan('Built', 1, 8), { what: "page 1's text" })
      for (const zoom of ['', '1.3']) {
        if (zoom) {
          // View → Zoom In three times, with the pointer and the focus away from the PDF.
          await app.pointer([moveTo(await centreOf(app, await app.execute(`return ${tab('Built')}.querySelector('.pdf-toolbar__title')`)))])
          await app.execute(`document.activeElement?.blur()`)
          pressKeys(app, 'ctrl+equal', 'ctrl+equal', 'ctrl+equal')
          await app.waitFor(`${interfaceZoom} === '1.3'`, { what: 'the interface at 130 %' })
          await sleep(300)
        }
        // Where the word's centre is on its page, in PDF points, measured in one space.
        const expected = await app.execute(`const word = ${wordSpan('Built', 1, 8)}.getBoundingClientRect(), page = ${holder}.getBoundingClientRect()
          const scale = page.width / ${A4_WIDTH_PT}
          return { x: (word.left + word.width / 2 - page.left) / scale, y: (word.top + word.height / 2 - page.top) / scale }`)
        await app.execute('window.__reverse.length = 0')
        await app.pointer([moveTo(await centreOf(app, await app.execute(`return ${wordSpan('Built', 1, 8)}`))), ...click, ...click])
        await app.waitFor('window.__reverse.length > 0', { what: `the reverse search at zoom "${zoom}"` })
        const [asked] = await app.execute('return window.__reverse')
        assert.equal(asked.page, 1)
        assert.ok(Math.hypot(asked.x - expected.x, asked.y - expected.y) < 3, `at zoom "${zoom}" the double click asked for ${JSON.stringify(asked)}, the word is at ${JSON.stringify(expected)}`)
      }
      await app.pointer([moveTo(await centreOf(app, await app.execute(`return ${tab('Built')}.querySelector('.pdf-toolbar__title')`)))])
      await app.execute(`document.activeElement?.blur()`)
      pressKeys(app, 'ctrl+0')
      await app.waitFor(`${interfaceZoom} === ''`, { what: 'the interface back to its size' })
    },
  },
  {
    name: 'a vertical Japanese column set character by character copies as one line, and each column as a line of its own',
    async run(app) {
      const scratch = mkdtempSync(join(tmpdir(), 'fenk-reader-keys-'))
      writeFileSync(join(scratch, 'vertical.pdf'), spacedVerticalJapanesePdf())
      const { path } = await call(app, 'library_store_pdf', { paperId: 'vertical', sourcePath: join(scratch, 'vertical.pdf') })
      await app.execute(`window.dispatchEvent(new CustomEvent('wq:open-reader', { detail: { filePath: arguments[0], title: '歩行者' } }))`, path)
      const spans = `[...(${tab('歩行者')}?.querySelectorAll('.pdfreader-textlayer span') ?? [])].filter((s) => s.textContent.trim())`
      await app.waitFor(`${spans}.length === ${VERTICAL_COLUMNS.join('').length}`, { what: 'the text layer, a span for each character' })
      // What the copy put on the clipboard, as the page saw it.
      await app.execute(`window.__copied = null
        window.addEventListener('copy', (event) => { window.__copied = event.defaultPrevented ? event.clipboardData.getData('text/plain') : getSelection().toString() })`)

      // A drag down the first column, from its first character to its last.
      const ends = await app.execute(`const centre = (b) => b.left + b.width / 2
        const column = ${spans}.map((s) => s.getBoundingClientRect()).filter((b, _, all) => Math.abs(centre(b) - centre(all[0])) < 6)
        const first = column[0], last = column[column.length - 1]
        return [[first.left + first.width / 2, first.top + 2], [last.left + last.width / 2, last.bottom + 3]].map(([x, y]) => [Math.round(x), Math.round(y)])`)
      const steps = Array.from({ length: 6 }, (_, i) => ({ ...moveTo([ends[0][0], Math.round(ends[0][1] + ((ends[1][1] - ends[0][1]) * (i + 1)) / 6)]), duration: 20 }))
      await app.pointer([moveTo(ends[0]), { type: 'pointerDown', button: 0 }, ...steps, { type: 'pointerUp', button: 0 }])
      pressKeys(app, 'ctrl+c')
      await app.waitFor('window.__copied !== null', { what: 'the copy' })
      assert.equal(await app.execute('return window.__copied'), VERTICAL_COLUMNS[0])

      // Two columns: one line each.
      await app.execute(`const layer = ${tab('歩行者')}.querySelector('.pdfreader-textlayer'), range = document.createRange()
        range.selectNodeContents(layer)
        getSelection().removeAllRanges()
        getSelection().addRange(range)
        window.__copied = null`)
      pressKeys(app, 'ctrl+c')
      await app.waitFor('window.__copied !== null', { what: 'the second copy' })
      assert.equal(await app.execute('return window.__copied'), VERTICAL_COLUMNS.join('\n'))
    },
  },
  {
    name: "a click on a page of the workspace's PDF pane gives it the keys: Ctrl+= zooms that PDF with the pointer over the source",
    async run(app) {
      const text = '\\documentclass{article}\n\\begin{document}\nQuokkas zoom in at dusk.\n\\end{document}\n'
      const root = await seedProject(app, [{ relPath: 'main.tex', content: text }], 'Pane')
      await openProject(app, root)
      const shown = '.keep-alive:not([hidden])'
      const editor = `document.querySelector('${shown} .wq-concat .cm-content[aria-label="Edit main.tex"]')`
      await app.waitFor(editor, { what: 'main.tex in the workspace' })
      await app.execute(`[...document.querySelectorAll('${shown} button, .tab-strip button')].find((b) => b.textContent.trim() === 'Compile').click()`)
      const page = `document.querySelector('${shown} [aria-label="Compiled PDF"] [data-testid="pdf-page-1"]')`
      await app.waitFor(`${page}?.querySelector('canvas')?.width > 0`, { what: 'the compiled PDF in the pane', timeoutMs: 120000 })

      await app.pointer([moveTo(await centreOf(app, await app.execute(`return ${page}`))), ...click])
      assert.ok(await app.execute(`return document.querySelector('${shown} [aria-label="Compiled PDF"]').contains(document.activeElement)`), 'the pane does not hold the focus after a click on its page')
      await app.pointer([moveTo(await centreOf(app, await app.execute(`return ${editor}`)))])
      const width = await app.execute(`return ${page}.getBoundingClientRect().width`)
      pressKeys(app, 'ctrl+equal')
      await app.waitFor(`Math.abs(${page}.getBoundingClientRect().width - ${width * 1.2}) < 1`, { what: 'Ctrl+= zooming the PDF in the pane' })
      assert.equal(await app.execute(`return ${interfaceZoom}`), '')
      // Back in the source, the keys are the interface's again.
      await app.pointer([...click])
      pressKeys(app, 'ctrl+equal')
      await app.waitFor(`${interfaceZoom} === '1.1'`, { what: 'Ctrl+= zooming the interface from the source' })
      pressKeys(app, 'ctrl+0')
      await app.waitFor(`${interfaceZoom} === ''`, { what: 'the interface back to its size' })
    },
  },
  {
    name: "the workspace's PDF zoomed wider than its pane scrolls from the page's left edge to its right edge",
    async run(app) {
      const shown = '.keep-alive:not([hidden])'
      const page = `document.querySelector('${shown} [aria-label="Compiled PDF"] [data-testid="pdf-page-1"]')`
      const area = `${page}.closest('.compiled-pdf__scroll')`
      const zoomIn = `document.querySelector('${shown} .compiled-pdf__controls [aria-label="Zoom in"]')`
      const at = await app.execute(`const b = ${zoomIn}.getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2]`)
      for (let i = 0; i < 4; i++) {
        const width = await app.execute(`return ${page}.getBoundingClientRect().width`)
        await xDrag(app, at, at, { steps: 1 })
        await app.waitFor(`${page}.getBoundingClientRect().width > ${width} + 1`, { what: 'Zoom in' })
      }
      const edges = `const page = ${page}.getBoundingClientRect(), view = ${area}.getBoundingClientRect()
        return { page: [page.left, page.right], view: [view.left, view.right] }`
      await app.execute(`${area}.scrollLeft = 0`)
      const start = await app.execute(edges)
      assert.ok(start.page[1] - start.page[0] > start.view[1] - start.view[0], `the page ${JSON.stringify(start)} is no wider than its pane`)
      assert.ok(start.page[0] >= start.view[0], `scrolled to the left, the page's left edge is at ${start.page[0]}, out of the pane starting at ${start.view[0]}`)
      await app.execute(`${area}.scrollLeft = ${area}.scrollWidth`)
      const end = await app.execute(edges)
      assert.ok(end.page[1] <= end.view[1], `scrolled to the right, the page's right edge is at ${end.page[1]}, out of the pane ending at ${end.view[1]}`)
    },
  },
  {
    name: "Ctrl and the real wheel over a word of the workspace's PDF zoom in about that word",
    async run(app) {
      const shown = '.keep-alive:not([hidden])'
      const page = `document.querySelector('${shown} [aria-label="Compiled PDF"] [data-testid="pdf-page-1"]')`
      const area = `${page}.closest('.compiled-pdf__scroll')`
      await app.execute(`${area}.scrollLeft = 0; ${area}.scrollTop = 0`)
      await app.waitFor(`${page}.querySelector('.pdfreader-textlayer span')`, { what: 'the text of the page' })
      const word = `(() => {
        const span = [...${page}.querySelectorAll('.pdfreader-textlayer span')].find((s) => /dusk/.test(s.textContent))
        const text = span.firstChild, at = text.textContent.indexOf('dusk'), range = document.createRange()
        range.setStart(text, at)
        range.setEnd(text, at + 4)
        const box = range.getBoundingClientRect(), view = ${area}.getBoundingClientRect()
        return box.left > view.left && box.right < view.right ? box : null
      })()`
      // Back to where the word shows, if the zooms before left it aside.
      for (let i = 0; i < 8 && !(await app.execute(`return ${word}`)); i++) await app.execute(`document.querySelector('${shown} .compiled-pdf__controls [aria-label="Zoom out"]').click()`)
      await app.waitFor(word, { what: 'the word in view' })
      const before = await app.execute(`const box = ${word}, page = ${page}.getBoundingClientRect(), x = box.left + box.width / 2, y = box.top + box.height / 2
        return { x, y, fx: (x - page.left) / page.width, fy: (y - page.top) / page.height, width: page.width }`)
      const origin = await pageOrigin(app)
      execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'mousemove', '--sync', String(Math.round(origin.x + before.x)), String(Math.round(origin.y + before.y)),
        'keydown', 'ctrl', 'click', '4', 'keyup', 'ctrl'])
      const pages = `${page}.closest('.compiled-pdf__pages').style`
      await app.waitFor(`${page}.getBoundingClientRect().width > ${before.width} + 20 && ${pages}.transform === '' && ${pages}.willChange === ''`, { what: 'the wheel zooming in' })
      const [dx, dy] = await app.execute(`const page = ${page}.getBoundingClientRect()
        return [page.left + ${before.fx} * page.width - ${Math.round(before.x)}, page.top + ${before.fy} * page.height - ${Math.round(before.y)}]`)
      assert.ok(Math.abs(dx) < 2 && Math.abs(dy) < 2, `zooming in moved the word under the pointer by ${dx.toFixed(1)}, ${dy.toFixed(1)} px`)
    },
  },
  {
    name: "dragging the thumbnails' edge with the real pointer widens the rail to its widest and selects no text",
    async run(app) {
      await openGuide(app, 'Rail')
      await app.pointer([moveTo(await centreOf(app, await app.execute(`return ${tab('Rail')}.querySelector('[aria-label="Show page thumbnails"]')`))), ...click])
      const handle = `${tab('Rail')}.querySelector('[aria-label="Resize thumbnails"]')`
      await app.waitFor(handle, { what: 'the thumbnail rail' })
      const [x, y] = await centreOf(app, await app.execute(`return ${handle}`))
      await xDrag(app, [x, y], [x + 300, y])
      const rail = `${tab('Rail')}.querySelector('[aria-label="Page thumbnails"]').getBoundingClientRect().width`
      await app.waitFor(`${rail} === 320`, { what: 'the rail at its widest' })
      const selected = await app.execute('return getSelection().isCollapsed || getSelection().rangeCount === 0 ? null : getSelection().toString()')
      assert.equal(selected, null, `the drag selected ${JSON.stringify(selected?.slice(0, 80))}`)
    },
  },
  {
    name: 'pages fitted to the width keep the page being read as the thumbnails open and close',
    async run(app) {
      await openGuide(app, 'Fitted')
      const page = (n) => `${tab('Fitted')}.querySelector('[data-page-no="${n}"]')`
      const fitted = `Math.abs(${page(1)}.getBoundingClientRect().width - (${scroller('Fitted')}.clientWidth - 32)) < 1`
      await clickAt(app, `[...${tab('Fitted')}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Fit')`)
      await app.waitFor(fitted, { what: 'the pages fitted' })
      await clickAt(app, `${tab('Fitted')}.querySelector('[aria-label="Show page thumbnails"]')`)
      await app.waitFor(`${tab('Fitted')}.querySelector('[data-testid="pdf-thumb-20"]') && ${fitted}`, { what: 'the thumbnails, the pages fitted beside them' })
      await app.execute(`${tab('Fitted')}.querySelector('[data-testid="pdf-thumb-20"]').scrollIntoView({ block: 'center' })`)
      await clickAt(app, `${tab('Fitted')}.querySelector('[data-testid="pdf-thumb-20"]')`)
      await app.waitFor(`${position('Fitted')} === 'Page 20 / 25'`, { what: 'page 20' })
      // How far down page 20 the view's top is, as a share of the page.
      const read = `const box = ${page(20)}.getBoundingClientRect(); return (${scroller('Fitted')}.getBoundingClientRect().top - box.top) / box.height`
      const before = await app.execute(read)
      for (const toggle of ['Hide page thumbnails', 'Show page thumbnails']) {
        const width = await app.execute(`return ${page(1)}.getBoundingClientRect().width`)
        await clickAt(app, `${tab('Fitted')}.querySelector('[aria-label="${toggle}"]')`)
        await app.waitFor(`Math.abs(${page(1)}.getBoundingClientRect().width - ${width}) > 20 && ${fitted}`, { what: `the pages fitted anew after "${toggle}"` })
        await stillFrames(app, scroller('Fitted'))
        const now = await app.execute(read)
        assert.ok(Math.abs(now - before) < 0.02, `after "${toggle}" the view shows ${(now * 100).toFixed(0)} % down page 20, not ${(before * 100).toFixed(0)} % (${await app.execute(`return ${position('Fitted')}`)})`)
      }
    },
  },
]
