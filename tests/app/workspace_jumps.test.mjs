// Every way of jumping to a line of a thesis with \include'd chapters, in the real window, with the machine kept
// busy: an outline row, a search hit, a double click on the compiled PDF beside the text, a build message, and a
// double click in the PDF's reader tab. Each leaves the line on screen once the text stops scrolling (nothing
// pulls the view back to where it was) and a caret at the line's start (or the hit selected), so the next key the
// writer types goes before the line instead of replacing it.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { pdflatexProcesses } from './run.mjs'
import { clickAt } from './support/pointer.mjs'
import { openProject, seedProject } from './support/project.mjs'
import { lineOf, thesis } from './support/thesis.mjs'
import { busyLoops, keys, save, typeAtLine } from './support/typing.mjs'
import { stillFrames } from './support/ui.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const COMPILE_TIMEOUT_MS = 120000
const sleep = (ms) => new Promise((done) => setTimeout(done, ms))
const shown = '.keep-alive:not([hidden])'
const pane = `document.querySelector('${shown} [aria-label="Compiled PDF"]')`
const reader = `document.querySelector('[role="tabpanel"][aria-label="main.pdf"]')`

// Where the caret is: the focused editor's file, its line, and the line's place in the text's scrolling area.
const CARET = `(() => {
  const content = document.activeElement?.closest?.('.cm-content')
  const view = content?.cmTile?.root?.view
  if (!view || !content.checkVisibility()) return null
  const { main } = view.state.selection
  const line = view.state.doc.lineAt(main.head)
  const edge = (content.closest('.wq-concat') ?? view.scrollDOM).getBoundingClientRect()
  const at = view.coordsAtPos(main.head)
  return {
    file: content.getAttribute('aria-label').replace(/^Edit /, ''),
    head: main.head,
    text: line.text,
    atStart: main.empty && main.head === line.from,
    selected: view.state.sliceDoc(main.from, main.to),
    top: at ? Math.round(at.top - edge.top) : null,
    height: Math.round(edge.height),
  }
})()`
const caret = (app) => app.execute(`return ${CARET}`)
const inView = (at) => at.top !== null && at.top >= 0 && at.top <= at.height - 20

// The caret's scrolling area: the continuous view's, or the single file editor's.
const caretArea = `(() => {
  const content = document.activeElement?.closest?.('.cm-content')
  return content?.closest('.wq-concat') ?? content?.cmTile?.root?.view?.scrollDOM
})()`

// Runs `jump`, waits until the caret has moved, `arrived` holds of it and its line is on screen, and answers where
// it stands once the text has stopped scrolling (nothing pulled the view back meanwhile).
async function jumpAndWait(app, what, jump, arrived = () => true) {
  const before = await caret(app)
  await jump()
  const deadline = Date.now() + 20000
  for (let at = await caret(app); ; at = await caret(app)) {
    if (at && (!before || at.file !== before.file || at.head !== before.head) && arrived(at) && inView(at)) break
    assert.ok(Date.now() < deadline, `${what}: the caret did not move to a line on screen (${JSON.stringify(at)})`)
    await sleep(50)
  }
  await stillFrames(app, caretArea)
  const at = await caret(app)
  assert.ok(at && inView(at), `${what}: the line is not on screen once the text stopped scrolling: ${JSON.stringify(at)}`)
  return at
}

// The key goes before the line, which stays whole; Backspace takes it away again.
async function typeBeforeLine(app, what, at) {
  await keys(app, ['Q'])
  await app.waitFor(`${CARET}?.text === ${JSON.stringify('Q' + at.text)}`, { what: `${what}: "Q" typed before the line` })
  await keys(app, ['\uE003'])
  await app.waitFor(`${CARET}?.text === ${JSON.stringify(at.text)}`, { what: `${what}: the line as it was` })
}

// A line of text on `page` of a PDF view that names a word of its source: the span, and that word.
async function wordOnPage(app, view, page) {
  const pageBox = `${view}.querySelector('[data-testid="pdf-page-${page}"]')`
  await app.waitFor(pageBox, { what: `page ${page}` })
  await app.execute(`${pageBox}.scrollIntoView({ block: 'start' })`)
  const span = `[...${pageBox}.querySelectorAll('.pdfreader-textlayer span')].filter((s) => s.textContent.split(' ').length > 6)[3]`
  await app.waitFor(span, { what: `the text of page ${page}`, timeoutMs: 20000 })
  await app.execute(`(${span}).scrollIntoView({ block: 'center' })`)
  const text = await app.execute(`return (${span}).textContent`)
  const word = text.split(/\s+/).slice(1, -1).filter((w) => /^[A-Za-z]{6,}$/.test(w)).sort((a, b) => b.length - a.length)[0]
  assert.ok(word, `no whole word in "${text}"`)
  // Found again at the click: a page's text layer is made anew as it comes back into view.
  const line = `[...${pageBox}.querySelectorAll('.pdfreader-textlayer span')].find((s) => s.textContent === ${JSON.stringify(text)})`
  const doubleClick = async () => {
    await app.waitFor(`(${line})?.isConnected`, { what: `"${text}" on page ${page}` })
    await app.doubleClick(await app.execute(`return ${line}`))
  }
  return { doubleClick, word }
}

// The caret's line is the source of the word double-clicked: the word stands on it or on a line next to it.
function assertSourceOf(files, at, word, what) {
  const lines = files.find((file) => file.relPath === at.file).content.split('\n')
  const index = lines.indexOf(at.text)
  assert.ok(index >= 0, `${what}: caret on "${at.text}", not a line of ${at.file}`)
  assert.ok(lines.slice(Math.max(0, index - 2), index + 3).join(' ').includes(word), `${what}: "${word}" is not near "${at.text}"`)
}

// Busy processes beside the app, as the machine of a writer compiling and browsing at once.

export const tests = [
  {
    name: "every jump in a thesis with included chapters leaves its line on screen and a caret, not a selection, at its start",
    async run(app) {
      const files = thesis()
      const root = await seedProject(app, files, 'Copyleft Thesis')
      await openProject(app, root)
      await app.waitFor(`[...document.querySelectorAll('${shown} .wq-concat-divider')].some((d) => d.textContent === 'applying.tex')`, { what: 'the chapters in the continuous view' })
      const stopLoad = busyLoops(2)
      try {
        // Outline rows, down and up the thesis, one of them in the file a chapter \input's.
        const sidebarButton = (name) => `[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes('${name}'))`
        await app.execute(`${sidebarButton('Outline')}.click()`)
        // The title page's lines are above every heading: no row is marked.
        await app.execute(`document.querySelector('${shown} .wq-concat').scrollBy(0, 40)`)
        await sleep(300)
        assert.equal(await app.execute(`return document.querySelector('${shown} .outline__row--active')`), null)
        const row = (file, line) => `document.querySelector('${shown} .outline__row button[title="Jump to ${file}:${line}"]')`
        // The sections a chapter \input's are listed, numbered as the PDF numbers them.
        await app.waitFor(`[...document.querySelectorAll('${shown} .outline__row')].some((r) => r.textContent.includes('Conveying Non-Source Forms'))`, { what: 'the outline of the nested file' })
        const outline = await app.execute(`return [...document.querySelectorAll('${shown} .outline__row button[title^="Jump to"]')].map((b) => [...b.children].map((c) => c.textContent).join(' '))`)
        for (const entry of ['3 Conveying', '3.1 Conveying Verbatim Copies', '3.3 Conveying Non-Source Forms', '3.4 Additional Terms', '4.1 Termination', 'A Applying the Terms'])
          assert.ok(outline.includes(entry), `"${entry}" is not in the outline: ${JSON.stringify(outline)}`)
        const rows = [
          ['chapters/termination.tex', 'termination.tex', 'Patents'],
          ['chapters/conveying/forms.tex', 'forms.tex', 'Conveying Non-Source Forms'],
          ['chapters/applying.tex', 'applying.tex', 'Applying the Terms'],
          ['chapters/definitions.tex', 'definitions.tex', 'Source Code'],
          ['chapters/warranty.tex', 'warranty.tex', 'Limitation of Liability'],
        ]
        for (const [path, name, title] of rows) {
          const line = files.find((file) => file.relPath === path).content.split('\n').findIndex((l) => l.endsWith(`{${title}}`)) + 1
          await app.waitFor(row(name, line), { what: `the outline row ${title}` })
          const what = `outline row "${title}"`
          const at = await jumpAndWait(app, what, () => app.execute(`${row(name, line)}.click()`), (c) => c.file === path)
          assert.equal(at.text, lineOf(files, path, line), what)
          assert.ok(at.atStart, `${what}: ${JSON.stringify(at)}`)
          // The heading at the top of the text is the outline's active row, once the scrolling has told it.
          const active = `(document.querySelector('${shown} .outline__row--active')?.textContent ?? '')`
          await app.waitFor(`${active}.endsWith(${JSON.stringify(title)})`, { what: `${what}: the active row`, timeoutMs: 20000 }).catch(async (error) => {
            assert.fail(`${what}: the active row is "${await app.execute(`return ${active}`)}" (${error.message})`)
          })
          await typeBeforeLine(app, what, at)
        }
        console.log(`     screenshot: ${await app.screenshot('outline-jump')}`)

        // A search hit: the match itself is selected, in view.
        await app.execute(`${sidebarButton('Search')}.click()`)
        await app.type(`${shown} input[aria-label="Search project"]`, 'Automatic Licensing')
        const hit = `document.querySelector('${shown} .search-panel__match')`
        await app.waitFor(hit, { what: 'the search hit' })
        const found = await jumpAndWait(app, 'search hit', () => app.execute(`${hit}.click()`))
        assert.equal(found.selected, 'Automatic Licensing')

        // The compiled PDF beside the text: double clicks on words of pages far apart.
        await app.execute(`[...document.querySelectorAll('${shown} button, .tab-strip button')].find((b) => b.textContent.trim() === 'Compile').click()`)
        await app.waitFor(`${pane}?.querySelector('[data-testid="pdf-page-1"] canvas')?.width > 0`, { what: 'the compiled PDF', timeoutMs: COMPILE_TIMEOUT_MS })
        for (const page of [14, 4, 18, 9]) {
          const what = `double click on page ${page} of the PDF pane`
          const { doubleClick, word } = await wordOnPage(app, pane, page)
          const at = await jumpAndWait(app, what, doubleClick)
          assertSourceOf(files, at, word, what)
          assert.ok(at.atStart, `${what}: ${JSON.stringify(at)}`)
          await typeBeforeLine(app, what, at)
        }
        console.log(`     screenshot: ${await app.screenshot('pane-jump')}`)

        // A build message: the undefined reference's line.
        await app.execute(`document.querySelector('[title="View compile log"]').click()`)
        const jumpButton = `document.querySelector('${shown} [aria-label="Compile log"] button[title^="Jump to chapters/termination.tex"]')`
        await app.waitFor(jumpButton, { what: 'the warning about the reference' })
        const warned = await jumpAndWait(app, 'build message', () => app.execute(`${jumpButton}.click()`), (c) => c.file === 'chapters/termination.tex')
        assert.equal(warned.text, 'Remedies are the subject of Section~\\ref{sec:remedies}.')
        assert.ok(warned.atStart, JSON.stringify(warned))
        await typeBeforeLine(app, 'build message', warned)

        // The PDF's reader tab: each double click brings the workspace back with the line on show.
        await app.execute(`[...document.querySelectorAll('${shown} [aria-label="Compile log"] button')].find((b) => b.textContent.trim() === 'Back to PDF').click()`)
        await app.waitForSelector('button[aria-label="Open in a reader tab"]')
        await app.click('button[aria-label="Open in a reader tab"]')
        const readerTab = `[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes('main.pdf'))`
        for (const page of [6, 16, 11]) {
          const what = `double click on page ${page} of the reader tab`
          await app.waitFor(`${readerTab}`, { what: 'the reader tab' })
          await app.execute(`${readerTab}.click()`)
          await app.waitFor(`${reader}?.checkVisibility()`, { what: 'the reader tab shown' })
          const { doubleClick, word } = await wordOnPage(app, reader, page)
          const at = await jumpAndWait(app, what, doubleClick)
          assertSourceOf(files, at, word, what)
          assert.ok(at.atStart, `${what}: ${JSON.stringify(at)}`)
          await typeBeforeLine(app, what, at)
        }
        console.log(`     screenshot: ${await app.screenshot('reader-tab-jump')}`)
      } finally {
        stopLoad()
      }
    },
  },
  {
    name: 'with the assistant open beside the text and the PDF, the sidebar folds so the writing column keeps its width',
    async run(app) {
      const writing = `document.querySelector('${shown} .workspace-split__writing')`
      await app.waitFor(`${pane}?.checkVisibility()`, { what: 'the PDF beside the text' })
      await app.click('button[aria-label="Open Fenk AI"]')
      await app.waitForSelector('button[aria-label="Hide Fenk AI"]')
      await app.waitFor(`${writing}.getBoundingClientRect().width >= 420`, { what: 'a writing column of 420 px or more' })
      await sleep(500)
      const widths = await app.execute(`return { writing: ${writing}.getBoundingClientRect().width, pdf: ${pane}?.closest('aside')?.getBoundingClientRect().width ?? 0, window: innerWidth }`)
      assert.ok(widths.writing >= 420, JSON.stringify(widths))
      // The PDF stays beside it when there is room, else it is read in the reading view.
      assert.ok(widths.pdf === 0 || widths.pdf >= 380, JSON.stringify(widths))
      console.log(`     screenshot: ${await app.screenshot('assistant-beside-text-and-pdf')}`)
      await app.click('button[aria-label="Hide Fenk AI"]')
    },
  },
  {
    name: 'opening the sidebar beside the assistant says where the PDF went, and folding it again brings the PDF back',
    async run(app) {
      const notice = `document.querySelector('${shown} .workspace-split__away')`
      const writing = `document.querySelector('${shown} .workspace-split__writing')`
      await app.waitFor(`${pane}?.checkVisibility()`, { what: 'the PDF beside the text' })
      await app.click('button[aria-label="Open Fenk AI"]')
      await app.waitForSelector('button[aria-label="Hide Fenk AI"]')
      const expand = `document.querySelector('${shown} .kit-rail--left button')`
      await app.waitFor(expand, { what: 'the folded sidebar' })
      await app.waitFor(`${pane}?.checkVisibility()`, { what: 'the PDF beside the text and the assistant' })
      const widths = `return { writing: Math.round(${writing}.getBoundingClientRect().width), pdf: Math.round(${pane}?.getBoundingClientRect().width ?? 0) }`
      const alone = await app.execute(widths)
      await app.execute(`${expand}.click()`)
      await app.waitFor(`${notice}?.textContent.includes('No room for the PDF beside the text: it is in the Reading view.')`, { what: 'the notice where the PDF went' })
      assert.ok(!(await app.execute(`return Boolean(${pane}?.checkVisibility())`)), 'the PDF is still beside the text')
      console.log(`     screenshot: ${await app.screenshot('pdf-away-notice')}`)
      await app.execute(`[...${notice}.querySelectorAll('button')].find((b) => b.textContent === 'Fold the sidebar').click()`)
      await app.waitFor(`${pane}?.checkVisibility() && !${notice}`, { what: 'the PDF back beside the text' })
      await sleep(500)
      // The text and the PDF as they were with the assistant alone.
      const folded = await app.execute(widths)
      console.log(`     assistant alone: ${JSON.stringify(alone)}; sidebar folded again: ${JSON.stringify(folded)}`)
      console.log(`     screenshot: ${await app.screenshot('sidebar-folded-again')}`)
      assert.ok(Math.abs(folded.writing - alone.writing) <= 1, `the writing column was ${alone.writing} px, now ${folded.writing} px`)
      await app.click('button[aria-label="Hide Fenk AI"]')
    },
  },
  {
    name: 'after a build of the typing fails, double clicks on the PDF still on show lead to their lines',
    async run(app) {
      const prose = thesis().find((file) => file.relPath === 'chapters/introduction.tex').content.split('\n').slice(1, 25)
      const files = [
        { relPath: 'main.tex', content: '\\documentclass{report}\n\\begin{document}\n\\include{chapters/habits}\n\\end{document}\n' },
        { relPath: 'chapters/habits.tex', content: ['\\chapter{Habits}', ...prose, ''].join('\n') },
      ]
      const root = await seedProject(app, files, 'Failed Rebuild')
      await openProject(app, root)
      const chapter = `document.querySelector('${shown} .cm-content[aria-label="Edit chapters/habits.tex"]')?.cmTile?.root?.view`
      await app.waitFor(chapter, { what: 'the chapter in the workspace' })
      await clickAt(app, `[...document.querySelectorAll('${shown} button, .tab-strip button')].find((b) => b.textContent.trim() === 'Compile')`)
      await app.waitFor(`${pane}?.querySelector('[data-testid="pdf-page-1"] canvas')?.width > 0`, { what: 'the compiled PDF', timeoutMs: COMPILE_TIMEOUT_MS })

      // A command half typed and saved: the build in the background fails, and the PDF on show stays.
      await typeAtLine(app, chapter, files[1].content.split('\n').length - 1, '\\unfinishedcomm ')
      await save(app)
      await app.waitFor(`document.querySelector('.compile-toolbar')?.textContent.includes('Background build failed')`, { what: 'the failed build in the background', timeoutMs: COMPILE_TIMEOUT_MS })
      assert.ok(await app.execute(`return ${pane}?.querySelector('[data-testid="pdf-page-1"] canvas')?.width > 0`), 'the PDF is no longer on show')

      const what = 'double click on the PDF of the last good build'
      const { doubleClick, word } = await wordOnPage(app, pane, 1)
      const at = await jumpAndWait(app, what, doubleClick, (c) => c.file === 'chapters/habits.tex')
      assertSourceOf(files, at, word, what)
    },
  },
  {
    name: 'a double click on the PDF while the next build runs leads to its line',
    async run(app) {
      const prose = thesis().find((file) => file.relPath === 'chapters/introduction.tex').content.split('\n').slice(1, 25)
      const files = [
        { relPath: 'main.tex', content: '\\documentclass{report}\n\\begin{document}\n\\include{chapters/habits}\n\\end{document}\n' },
        { relPath: 'chapters/habits.tex', content: ['\\chapter{Habits}', ...prose, ''].join('\n') },
      ]
      const root = await seedProject(app, files, 'Busy Rebuild')
      await openProject(app, root)
      const chapter = `document.querySelector('${shown} .cm-content[aria-label="Edit chapters/habits.tex"]')?.cmTile?.root?.view`
      await app.waitFor(chapter, { what: 'the chapter in the workspace' })
      await clickAt(app, `[...document.querySelectorAll('${shown} button, .tab-strip button')].find((b) => b.textContent.trim() === 'Compile')`)
      await app.waitFor(`${pane}?.querySelector('[data-testid="pdf-page-1"] canvas')?.width > 0`, { what: 'the compiled PDF', timeoutMs: COMPILE_TIMEOUT_MS })

      // A saved line that keeps TeX busy for a while: the build in the background runs as the writer reads.
      await typeAtLine(app, chapter, files[1].content.split('\n').length - 1, '\\count255=0 \\loop\\advance\\count255 1 \\ifnum\\count255<60000000 \\repeat ')
      await save(app)
      for (const deadline = Date.now() + COMPILE_TIMEOUT_MS; pdflatexProcesses(app.env.HOME).length === 0; await sleep(50))
        assert.ok(Date.now() < deadline, 'pdflatex running the build')

      const what = 'double click on the PDF while a build runs'
      const { doubleClick, word } = await wordOnPage(app, pane, 1)
      const at = await jumpAndWait(app, what, doubleClick, (c) => c.file === 'chapters/habits.tex')
      assertSourceOf(files, at, word, what)
      assert.ok(pdflatexProcesses(app.env.HOME).length > 0, 'the build ended before the jump: it shows nothing')
    },
  },
]
