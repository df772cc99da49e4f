// The writer's place in the real window, over a manuscript of long one-line paragraphs (the dummy text TeX Live
// ships with lipsum): a compile keeps the editor's scroll and selection, a rebuild keeps the PDF's page and
// offset, and a reverse search or an outline jump puts its line 12 px below the top of the text.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { openProject, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const COMPILE_TIMEOUT_MS = 120000
const shown = '.keep-alive:not([hidden])'
const buttonByText = (text) =>
  `[...document.querySelectorAll('${shown} button, .tab-strip button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`
const concat = `document.querySelector('${shown} .wq-concat')`
// The source editor of main.tex, as CodeMirror keeps it on its content element.
const view = `document.querySelector('${shown} .wq-concat .cm-content[aria-label="Edit main.tex"]').cmTile.root.view`
const pdfScroll = `document.querySelector('${shown} [aria-label="Compiled PDF"]')`
const pdfPage = (n) => `${pdfScroll}?.querySelector('[data-testid="pdf-page-${n}"]')`

// Paragraphs 1 to 48 of lipsum's Latin text, each one source line, a section before every eighth.
function lipsumManuscript() {
  const data = readFileSync('/usr/share/texlive/texmf-dist/tex/latex/lipsum/lipsum.ltd.tex', 'utf8')
  const paragraphs = [...data.matchAll(/\\NewLipsumPar\{% \{\d+\}\n([\s\S]*?)\}%\n/g)].map((m) => m[1].split(/\s+/).join(' ').trim())
  const lines = ['\\documentclass{article}', '\\begin{document}']
  paragraphs.slice(0, 48).forEach((paragraph, i) => {
    if (i % 8 === 0) lines.push(`\\section{Part ${i / 8 + 1}}`)
    lines.push(paragraph, '')
  })
  lines.push('\\end{document}', '')
  return { text: lines.join('\n'), paragraphs, lineOf: (i) => lines.indexOf(paragraphs[i]) + 1 }
}

const frames = (app) =>
  app.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)))')
const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

// Where the editor stands: its scroll, its selection, and the top of a line below the top of the text.
const editorPlace = (app, line) =>
  app.execute(`const v = ${view}, box = ${concat}.getBoundingClientRect()
    const { anchor, head } = v.state.selection.main
    const at = v.state.doc.line(arguments[0]).from
    const top = v.coordsAtPos(at)?.top
    return { scrollTop: ${concat}.scrollTop, anchor, head, lineTop: top === undefined ? null : Math.round(top - box.top) }`, line)

const manuscript = lipsumManuscript()

export const tests = [
  {
    name: 'compiling keeps the scroll and the selection of the text being written',
    async run(app) {
      const root = await seedProject(app, [{ relPath: 'main.tex', content: manuscript.text }], 'Ipsum')
      await openProject(app, root)
      await app.waitFor(`document.querySelector('${shown} .wq-concat .cm-content[aria-label="Edit main.tex"]')`, { what: 'main.tex in the continuous view' })

      // Six words of paragraph 30 selected, its line 12 px below the top of the text.
      const line = manuscript.lineOf(29)
      await app.execute(`const v = ${view}, from = v.state.doc.line(arguments[0]).from
        v.dispatch({ selection: { anchor: from + 10, head: from + 40 } })
        v.focus()`, line)
      // Lines above measure themselves as they come into view: scroll until the line stays put.
      for (let tries = 0; tries < 10; tries++) {
        await frames(app)
        const { lineTop } = await editorPlace(app, line)
        if (lineTop === 12) break
        await app.execute(`${concat}.scrollTop += arguments[0] - 12`, lineTop)
      }
      await sleep(300)
      const before = await editorPlace(app, line)
      assert.equal(before.lineTop, 12)

      // The PDF then takes the right half: the text wraps anew, and the paragraph stays where it was.
      await app.execute(`${buttonByText('Compile')}.setAttribute('data-test-compile', '')`)
      await app.click('[data-test-compile]')
      await app.waitFor(`${pdfPage(1)}?.querySelector('canvas')?.width > 0 && ${buttonByText('Compile')}`, {
        what: 'the compiled PDF drawn',
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      await frames(app)
      await sleep(300)
      const after = await editorPlace(app, line)
      assert.deepEqual([after.anchor, after.head], [before.anchor, before.head])
      assert.ok(Math.abs(after.lineTop - 12) <= 2, `the paragraph moved to ${after.lineTop} px`)
    },
  },
  {
    name: 'a rebuild of the same manuscript shows the PDF at the page and offset the writer was reading',
    async run(app) {
      // Page 3, 150 px into it.
      await app.waitFor(`${pdfPage(3)}`, { what: 'page 3' })
      await app.execute(`const scroller = ${pdfScroll}, page = ${pdfPage(3)}
        scroller.scrollTop += page.getBoundingClientRect().top - scroller.getBoundingClientRect().top + 150`)
      // Drawn before the watch starts: its first drawing is not the rebuild's.
      await app.waitFor(`${pdfPage(3)}.querySelector('canvas')?.width > 0`, { what: 'page 3 drawn' })
      await frames(app)
      const pageTop = () =>
        app.execute(`return ${pdfPage(3)}.getBoundingClientRect().top - ${pdfScroll}.getBoundingClientRect().top`)
      const before = await pageTop()
      assert.ok(Math.abs(before + 150) < 2, String(before))

      // A word typed into paragraph 30 and saved: the background build shows the new PDF in the same place.
      await app.execute(`const v = ${view}, from = v.state.doc.line(arguments[0]).from
        v.dispatch({ selection: { anchor: from } })`, manuscript.lineOf(29))
      const id = await app.find(`${shown} .wq-concat .cm-content[aria-label="Edit main.tex"]`)
      // Meanwhile the old PDF stays on show: every frame until the new page 3 is drawn shows a drawn page 3.
      await app.execute(`const watch = (window.__rebuild = { redrawn: false, blankFrames: 0 })
        ${pdfScroll}.addEventListener('pdfpagedrawn', (event) => {
          if (event.target.closest('[data-testid="pdf-page-3"]')) watch.redrawn = true
        })
        const look = () => {
          if (!(${pdfPage(3)}?.querySelector('canvas')?.width > 0)) watch.blankFrames += 1
          if (!watch.redrawn) requestAnimationFrame(look)
        }
        requestAnimationFrame(look)`)
      await app.driver.request('POST', `${app.session}/element/${id}/value`, { text: 'Quokka \uE009s\uE009' })
      await app.waitFor(`window.__rebuild.redrawn`, { what: 'the rebuilt PDF drawn', timeoutMs: COMPILE_TIMEOUT_MS })
      await frames(app)
      const after = await pageTop()
      assert.ok(Math.abs(after - before) < 2, `page 3 was ${before} px from the top, now ${after}`)
      assert.equal(await app.execute('return window.__rebuild.blankFrames'), 0, 'frames without page 3 drawn')
      console.log(`     screenshot: ${await app.screenshot('rebuilt-in-place')}`)
    },
  },
  {
    name: 'a double click on a long paragraph in the PDF puts its source line 12 px below the top of the text',
    async run(app) {
      // The first words of paragraph 40, found in the text layer of whichever page shows them.
      const words = manuscript.paragraphs[39].split(' ').slice(0, 3).join(' ')
      const span = `[...${pdfScroll}.querySelectorAll('.pdfreader-textlayer span')].find((s) => s.textContent.includes(${JSON.stringify(words)}))`
      // A page's text layer is made once it is in view: each page is looked at once its text is there.
      for (let page = 1; !(await app.execute(`return Boolean(${span})`)); page++) {
        assert.ok(await app.execute(`return Boolean(${pdfPage(page)})`), `"${words}" is on no page`)
        await app.execute(`${pdfPage(page)}.scrollIntoView()`)
        await app.waitFor(`${pdfPage(page)}.querySelector('.pdfreader-textlayer span')`, { what: `the text of page ${page}` })
      }
      await app.execute(`${concat}.scrollTop = 0; ${span}.scrollIntoView({ block: 'center' })`)
      await sleep(300)
      await app.doubleClick(await app.execute(`return ${span}`))
      const line = manuscript.lineOf(39)
      await app.waitFor(`${view}.state.doc.lineAt(${view}.state.selection.main.head).number === ${line}`, {
        what: 'the caret on the paragraph',
      })
      await sleep(300)
      assert.equal((await editorPlace(app, line)).lineTop, 12)
      console.log(`     screenshot: ${await app.screenshot('reverse-search')}`)
    },
  },
  {
    name: 'an outline jump puts its heading 12 px below the top of the text',
    async run(app) {
      await app.execute(`${concat}.scrollTop = 0`)
      await app.execute(`[...document.querySelectorAll('${shown} button')].find((b) => b.getAttribute('aria-label') === 'Outline' || b.textContent.trim() === 'Outline')?.click()`)
      const heading = `[...document.querySelectorAll('${shown} .outline__jump')].find((b) => b.textContent.includes('Part 5'))`
      await app.waitFor(heading, { what: 'the outline row of Part 5' })
      await app.execute(`${heading}.click()`)
      const line = manuscript.text.split('\n').indexOf('\\section{Part 5}') + 1
      await app.waitFor(`${view}.state.doc.lineAt(${view}.state.selection.main.head).number === ${line}`, {
        what: 'the caret on the heading',
      })
      await sleep(300)
      assert.equal((await editorPlace(app, line)).lineTop, 12)
    },
  },
]
