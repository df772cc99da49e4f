// The PDF reader and source linking in the real window: a manuscript compiled by the installed TeX Live is
// stored as a reference PDF and opened in a reader tab; a word found on its second page leads back through
// SyncTeX to its source line, and that line leads forward to the same page; the build opened from the workspace
// in a reader tab leads back to its source on a double click. Then PDFs as real documents set them: Chinese and
// Japanese, fonts that are not embedded, two columns, and words broken at a hyphen at a line end.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { letterSpacedChinesePdf, lineEndHyphensPdf, passwordProtectedPdf, twoColumnPdf, verticalJapanesePdf } from '../../renderer/e2e/support/readerPdfs.mjs'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { colourCount, pressKeys, typeKeys } from './run.mjs'
import { clickAt } from './support/pointer.mjs'
import { call, openProject, seedProject } from './support/project.mjs'

const fixture = join(dirname(fileURLToPath(import.meta.url)), '../../renderer/reader/fixtures/paper')
const COMPILE_TIMEOUT_MS = 120000

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

let root
let pdfPath

// Stores a PDF made here as the paper's (by default one named after the file) and answers its path in the store.
async function store(app, name, bytes, paperId = name.replace('.pdf', '')) {
  const scratch = mkdtempSync(join(tmpdir(), 'fenk-reader-'))
  writeFileSync(join(scratch, name), bytes)
  return (await call(app, 'library_store_pdf', { paperId, sourcePath: join(scratch, name) })).path
}

const openReader = (app, filePath, title) =>
  app.execute(`window.dispatchEvent(new CustomEvent('wq:open-reader', { detail: { filePath: arguments[0], title: arguments[1] } }))`, filePath, title)

// Stores a PDF made here and opens it in a reader tab titled `title`, page 1 drawn.
async function openStored(app, name, bytes, title) {
  await openReader(app, await store(app, name, bytes), title)
  await app.waitFor(`document.querySelector('[role="tabpanel"][aria-label="${title}"] [data-testid="pdf-page-1"] canvas')?.width > 0`, { what: `${title} drawn` })
}

// Types into the reader's search box through React's own input handling and waits for the counter.
async function search(app, query, expected) {
  await app.execute(
    `const input = document.querySelector('[role="tabpanel"]:not([hidden]) input[aria-label="Search in document"]')
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0])
     input.dispatchEvent(new Event('input', { bubbles: true }))`,
    query,
  )
  const counter = `document.querySelector('[role="tabpanel"]:not([hidden]) [data-testid="pdf-search-count"]')?.textContent`
  await app.waitFor(`${counter} === ${JSON.stringify(expected)}`, { what: `${expected} for ${query}` })
}

// Runs a bridge call in the page: { ok, value } or { ok: false, error }.
const inPage = (app, body, ...args) =>
  app.executeAsync(
    `const done = arguments[arguments.length - 1]; const args = [...arguments].slice(0, -1);
     Promise.resolve().then(() => (${body})(...args)).then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }))`,
    ...args,
  )

// The mean colour of a box (left, top, width, height) of a screenshot, as [r, g, b].
const meanColour = (png, [left, top, width, height]) =>
  execFileSync('convert', [png, '-crop', `${width}x${height}+${left}+${top}`, '+repage', '-scale', '1x1!', '-format', '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]', 'info:'])
    .toString().trim().split(',').map(Number)

export const tests = [
  {
    name: 'a compiled manuscript opens in a reader tab with its pages, search and thumbnails',
    async run(app) {
      const files = ['main.tex', 'sec/method.tex'].map((relPath) => ({ relPath, content: readFileSync(join(fixture, relPath), 'utf8') }))
      root = await seedProject(app, files)
      const compiled = await call(app, 'latex_compile', { root, mainTexPath: 'main.tex' }, { timeoutMs: COMPILE_TIMEOUT_MS })
      const stored = await call(app, 'library_store_pdf', { paperId: 'quokkas', sourcePath: compiled.pdfPath })
      pdfPath = stored.path

      await app.execute(
        `window.dispatchEvent(new CustomEvent('wq:open-reader', { detail: { filePath: arguments[0], title: 'Quokkas', paperId: 'quokkas' } }))`,
        pdfPath,
      )
      await app.waitForSelector('[data-testid="pdf-page-3"]')
      await app.waitFor(`document.querySelector('[data-testid="pdf-page-position"]')?.textContent === 'Page 1 / 3'`, { what: 'the page position' })
      await app.waitFor(`document.querySelector('[data-testid="pdf-page-1"] canvas')?.width > 0`, { what: 'page 1 drawn' })
      await app.waitFor(`[...document.querySelectorAll('[data-testid="pdf-page-1"] .pdfreader-textlayer span')].some((s) => s.textContent.includes('Rottnest'))`, { what: 'the text layer' })

      // Fit, then the thumbnails: the pages fit the narrower area, with no sideways scroll.
      const area = `document.querySelector('.pdf-reader__scroll')`
      const fitted = `Math.abs(document.querySelector('[data-testid="pdf-page-1"]').getBoundingClientRect().width - (${area}.clientWidth - 32)) < 2`
      await app.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Fit').click()`)
      await app.waitFor(fitted, { what: 'the pages fitted to the area' })
      await app.execute(`document.querySelector('[aria-label="Show page thumbnails"]').click()`)
      await app.waitFor(`document.querySelector('[data-testid="pdf-thumb-3"] canvas')?.width > 0`, { what: 'the thumbnails drawn' })
      await app.waitFor(`${fitted} && ${area}.scrollWidth <= ${area}.clientWidth`, { what: 'the pages fitted to the area beside the thumbnails' })
      // Typing goes through React's own input handling: set the value as the browser would and announce it.
      await app.execute(`const input = document.querySelector('input[aria-label="Search in document"]')
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'quokkas')
        input.dispatchEvent(new Event('input', { bubbles: true }))`)
      await app.waitFor(`document.querySelector('[data-testid="pdf-search-count"]')?.textContent === '1/3'`, { what: 'three matches' })
      // The current match ("Quokkas", the heading) stands out from the other on its page ("Quokkas live …").
      await app.waitFor(`document.querySelector('[data-testid="pdf-page-1"] .pdf-page__mark--active')`, { what: 'the current match' })
      const [active, other] = await app.execute(`const page = document.querySelector('[data-testid="pdf-page-1"]'), current = page.querySelector('.pdf-page__mark--active').getBoundingClientRect()
        const around = (r) => [Math.round(r.left) - 3, Math.round(r.top) - 3, Math.round(r.width) + 6, Math.round(r.height) + 6]
        const others = [...page.querySelectorAll('.pdf-page__mark--search')].map((e) => e.getBoundingClientRect()).filter((r) => Math.abs(r.top - current.top) > current.height)
        return [around(current), around(others[0])]`)
      const shot = await app.screenshot('reader-search')
      const [a, b] = [meanColour(shot, active), meanColour(shot, other)]
      assert.ok(Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) >= 60, `the current match (${a}) looks much like the other (${b})`)
      const screenshot = await app.screenshot('reader')
      assert.ok(colourCount(screenshot) > 16, `${screenshot} is blank`)
      console.log(`     screenshot: ${screenshot}`)
    },
  },
  {
    name: 'a word on a compiled page leads to its source line and the line leads back to the page',
    async run(app) {
      await app.execute(`document.querySelector('[data-testid="pdf-thumb-2"]').click()`)
      await app.waitFor(`[...document.querySelectorAll('[data-testid="pdf-page-2"] .pdfreader-textlayer span')].some((s) => s.textContent.includes('international'))`, { what: 'page 2 text' })
      // The point under the word, in PDF points from the page's top-left corner, as a double click reports it.
      const point = await app.execute(`
        const holder = document.querySelector('[data-testid="pdf-page-2"]')
        const span = [...holder.querySelectorAll('.pdfreader-textlayer span')].find((s) => s.textContent.includes('international'))
        const scale = holder.getBoundingClientRect().width / 419.53 // A5 at scale 1
        const word = span.getBoundingClientRect(), page = holder.getBoundingClientRect()
        return { page: Number(holder.dataset.pdfPage), x: (word.left + word.width / 2 - page.left) / scale, y: (word.top + word.height / 2 - page.top) / scale }`)
      const reverse = await inPage(app, `(root, p) => window.fenk.project.synctexReverse(root, 'main.tex', p.page, p.x, p.y)`, root, point)
      assert.deepEqual(reverse, { ok: true, value: { relFile: 'sec/method.tex', line: 6 } })

      const forward = await inPage(app, `(root) => window.fenk.project.synctexForward(root, 'main.tex', 'sec/method.tex', 6)`, root)
      assert.ok(forward.ok, forward.error)
      assert.equal(forward.value.page, 2)
      assert.ok(Math.abs(forward.value.vBp - point.y) < 12, `${JSON.stringify(forward.value)} is not on the line at ${point.y}`)

      const closed = await inPage(app, `() => window.fenk.project.synctexReverse('/nowhere', 'main.tex', 1, 10, 10)`)
      assert.deepEqual(closed, { ok: false, error: 'project root is not open' })
    },
  },
  {
    name: "a compiled manuscript's PDF opens from the workspace in a reader tab, and a double click on a word leads to its source line",
    async run(app) {
      await openProject(app, root)
      // The button shows before the project is ready to build: wait for the manuscript itself.
      await app.waitFor(`document.querySelector('.wq-concat .cm-content[aria-label="Edit main.tex"]')`, { what: 'the manuscript' })
      const compile = `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Compile')`
      await app.waitFor(compile, { what: 'the compile button' })
      await app.execute(`${compile}.click()`)
      await app.waitFor(`document.querySelector('[aria-label="Compiled PDF"] [data-testid="pdf-page-1"] canvas')?.width > 0`, {
        what: 'the compiled PDF drawn',
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      await app.click('button[aria-label="Open in a reader tab"]')

      const reader = `document.querySelector('[role="tabpanel"][aria-label="main.pdf"]')`
      await app.waitFor(`${reader}?.querySelector('[data-testid="pdf-thumb-2"], [aria-label="Show page thumbnails"]')`, { what: 'the reader tab' })
      await app.execute(`${reader}.querySelector('[aria-label="Show page thumbnails"]')?.click()`)
      await app.waitFor(`${reader}.querySelector('[data-testid="pdf-thumb-2"]')`, { what: 'the thumbnails' })
      await app.execute(`${reader}.querySelector('[data-testid="pdf-thumb-2"]').click()`)
      const word = `[...${reader}.querySelectorAll('[data-testid="pdf-page-2"] .pdfreader-textlayer span')].find((s) => s.textContent.includes('international'))`
      await app.waitFor(word, { what: 'page 2 text' })
      await app.execute(`(${word}).scrollIntoView({ block: 'center' })`)
      const screenshot = await app.screenshot('compiled-pdf-reader-tab')
      console.log(`     screenshot: ${screenshot}`)
      await app.doubleClick(await app.execute(`return ${word}`))

      // main.tex includes the chapter, so the line shows in the continuous view, in the chapter's own stretch.
      const editor = `document.querySelector('.wq-concat .cm-content[aria-label="Edit sec/method.tex"]')`
      await app.waitFor(`document.activeElement === ${editor}`, { what: 'the source file in the workspace' })
      const line = await app.execute(`const node = document.getSelection().anchorNode
        const element = node.nodeType === 1 ? node : node.parentElement
        return element.closest('.cm-line')?.textContent ?? ''`)
      assert.match(line, /international/)
      console.log(`     screenshot: ${await app.screenshot('workspace-source-line')}`)
    },
  },
  {
    name: 'Chinese and Japanese PDFs open in a reader tab and their words are found by search',
    async run(app) {
      await openStored(app, 'spaced.pdf', letterSpacedChinesePdf(), '矩阵')
      await search(app, '矩阵', '1/4')
      await openStored(app, 'vertical.pdf', verticalJapanesePdf(), '歩行者')
      await search(app, '歩行者', '1/2')
      const screenshot = await app.screenshot('reader-vertical-japanese')
      console.log(`     screenshot: ${screenshot}`)
    },
  },
  {
    name: 'CJK punctuation of a font that is not embedded is drawn, vertical forms included',
    async run(app) {
      // pdf.js draws such text with the system's fonts and turns 、 。 「 of vertical text into their vertical
      // forms: a character no installed font has comes out as the same empty box as an unassigned one.
      const boxed = await app.execute(`
        const draw = (text, family) => {
          const canvas = document.createElement('canvas')
          canvas.width = canvas.height = 48
          const context = canvas.getContext('2d')
          context.font = '40px ' + family
          context.fillText(text, 4, 40)
          return canvas.toDataURL()
        }
        return ['serif', 'sans-serif'].flatMap((family) => {
          const box = draw('\\u{10FFFD}', family)
          return [...'、。「」（），︐︑︒︓︔︕︖︗︘︙︵︶﹁﹂'].filter((c) => draw(c, family) === box).map((c) => family + ' ' + c)
        })`)
      assert.deepEqual(boxed, [])
    },
  },
  {
    name: "a PDF that names the base 14 fonts without embedding them is drawn with pdf.js's own fonts",
    async run(app) {
      // The page's requests for font data, with what each answered.
      await app.execute(`window.__fontRequests = []
        const open = XMLHttpRequest.prototype.open
        XMLHttpRequest.prototype.open = function (method, url, ...rest) {
          if (String(url).includes('standard_fonts'))
            this.addEventListener('loadend', () => window.__fontRequests.push({ url: String(url), status: this.status, bytes: this.response?.byteLength ?? 0 }))
          return open.call(this, method, url, ...rest)
        }`)
      // A template TeX Live ships, set in Helvetica that it does not embed.
      const template = '/usr/share/doc/texlive-doc/latex/translation-europecv-de/templates/cv_template_en.pdf'
      await openStored(app, 'cv.pdf', readFileSync(template), 'Curriculum')
      await app.waitFor(`window.__fontRequests.some((r) => r.url.endsWith('/pdfjs/standard_fonts/LiberationSans-Regular.ttf'))`, { what: 'the Helvetica data' })
      const requests = await app.execute('return window.__fontRequests')
      assert.deepEqual(requests.filter((r) => r.status !== 200 || r.bytes === 0), [])
      console.log(`     screenshot: ${await app.screenshot('reader-standard-fonts')}`)
    },
  },
  {
    name: 'a drag that ends in the gutter of a two-column page selects only its own column',
    async run(app) {
      await openStored(app, 'columns.pdf', twoColumnPdf(), 'Columns')
      const page = `document.querySelector('[role="tabpanel"][aria-label="Columns"] [data-testid="pdf-page-1"]')`
      const span = (text) => `[...${page}.querySelectorAll('.pdfreader-textlayer span')].find((s) => s.textContent.includes(${JSON.stringify(text)}))`
      await app.waitFor(span('Rottnest'), { what: 'the text layer' })
      // From the start of "Rottnest" down to the gutter beside the third line, as a mouse drags.
      const points = await app.execute(`const holder = ${page}.getBoundingClientRect()
        const from = ${span('Rottnest')}.getBoundingClientRect(), line = ${span('marsupials')}.getBoundingClientRect()
        const scale = holder.width / 419.53
        return { from: [from.left + 1, from.top + from.height / 2], to: [holder.left + 209.5 * scale, line.top + line.height / 2] }`)
      const at = ([x, y], duration = 0) => ({ type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y), duration })
      const pointer = { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' } }
      const steps = Array.from({ length: 8 }, (_, i) => at([points.from[0] + ((points.to[0] - points.from[0]) * (i + 1)) / 8, points.from[1] + ((points.to[1] - points.from[1]) * (i + 1)) / 8], 20))
      const actions = [at(points.from), { type: 'pointerDown', button: 0 }, ...steps, { type: 'pointerUp', button: 0 }]
      await app.driver.request('POST', `${app.session}/actions`, { actions: [{ ...pointer, actions }] })
      await app.driver.request('DELETE', `${app.session}/actions`)
      const selected = await app.execute(`return getSelection().toString().replace(/\\s+/g, ' ')`)
      assert.match(selected, /^Rottnest Island .* macropod family/)
      assert.doesNotMatch(selected, /Wallabies|night/)
      console.log(`     screenshot: ${await app.screenshot('reader-column-selection')}`)
    },
  },
  {
    name: 'a password-protected PDF says so, and its paper opens its readable PDF from the Library',
    async run(app) {
      const locked = await store(app, 'locked.pdf', passwordProtectedPdf(), 'guarded')
      await openReader(app, locked, 'Locked')
      const alert = `document.querySelector('[role="tabpanel"][aria-label="Locked"] [role="alert"]')?.textContent`
      await app.waitFor(`${alert} === "Couldn't open the PDF: the file is protected by a password"`, { what: 'the reader saying why' })

      // The paper's readable PDF, then the locked one attached to it, which the engine cannot index.
      const engine = await waitForEngine(app)
      const { paper } = await engineCall(engine, 'POST', '/v1/references', { title: 'Guarded Quokkas' })
      const readable = await store(app, 'quokkas.pdf', readFileSync(join(fixture, 'main.pdf')), paper.paper_id)
      const newer = await store(app, 'locked.pdf', passwordProtectedPdf(), paper.paper_id)
      for (const path of [readable, newer]) await engineCall(engine, 'POST', '/v1/index/paper', { paper_id: paper.paper_id, file_path: path, background: false })

      await app.click('button[aria-label="Library"]')
      const row = `document.querySelector('[data-paper-id=${JSON.stringify(paper.paper_id)}]')`
      await app.waitFor(`${row}?.querySelector('[aria-label="Indexing failed"]')`, { what: 'the row marked as failed' })
      const overlap = await app.execute(`const mark = ${row}.querySelector('[aria-label="Indexing failed"]').getBoundingClientRect()
        return mark.right - ${row}.querySelector('.library-table__title').getBoundingClientRect().left`)
      assert.ok(overlap <= 0, `the mark runs ${overlap} px into the title`)
      // The paper's detail marks the locked file alone.
      await app.click(`[data-paper-id=${JSON.stringify(paper.paper_id)}] .library-table__title`)
      const attachments = `[...document.querySelectorAll('.paper-detail__file')].map((file) => file.textContent.trim())`
      await app.waitFor(`${attachments}.length === 2`, { what: 'both attachments' })
      assert.deepEqual(await app.execute(`return ${attachments}`), ['locked.pdfIndexing failed', 'quokkas.pdf'])
      console.log(`     screenshot: ${await app.screenshot('library-indexing-failed')}`)
      await app.click(`[data-paper-id=${JSON.stringify(paper.paper_id)}] [aria-label="Open the PDF"]`)
      await app.waitFor(`[...(document.querySelector('[role="tabpanel"][aria-label="Guarded Quokkas"]')?.querySelectorAll('.pdfreader-textlayer span') ?? [])].some((s) => s.textContent.includes('Rottnest'))`, { what: 'the readable PDF in the reader' })
    },
  },
  {
    name: 'a compound broken at its own hyphen at a line end is found as typed, hyphen and all, and a word TeX broke without it',
    async run(app) {
      await openStored(app, 'hyphens.pdf', lineEndHyphensPdf(), 'Hyphens')
      const tab = `document.querySelector('[role="tabpanel"][aria-label="Hyphens"]')`
      const input = `${tab}.querySelector('input[aria-label="Search in document"]')`
      const counter = `${tab}.querySelector('[data-testid="pdf-search-count"]')?.textContent`
      await clickAt(app, input)
      for (const [query, expected] of [['long-term', '1/1'], ['international', '1/1']]) {
        pressKeys(app, 'ctrl+a', 'BackSpace')
        typeKeys(app, query)
        await app.waitFor(`${input}.value === ${JSON.stringify(query)} && ${counter} === ${JSON.stringify(expected)}`, { what: `${expected} for ${query}` })
        // One mark on each of the two lines.
        assert.equal(await app.execute(`return ${tab}.querySelectorAll('.pdf-page__mark--active').length`), 2, query)
      }
    },
  },
]
