// Keys and a click close together, as real X input from a fast typist on a busy machine: the keys typed before an
// outline click stay where they were typed, the keys typed right after it land at the heading it jumps to, a name
// typed right after choosing Rename is the whole name, as is a name typed in a burst right before a click into the
// manuscript, and the keys typed before a click on another file's tab or its row in Files stay in the file they were
// typed into, as do the keys typed before a click on a button of the workspace.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { appWindow, pageOrigin, screenPoint } from './support/pointer.mjs'
import { openProject, seedProject } from './support/project.mjs'
import { lineOf, thesis } from './support/thesis.mjs'
import { busyLoops } from './support/typing.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))
const shown = '.keep-alive:not([hidden])'
const viewOf = (path) => `document.querySelector('${shown} .cm-content[aria-label="Edit ${path}"]')?.cmTile?.root?.view`
const INTRODUCTION = 'chapters/introduction.tex'
const DEFINITIONS = 'chapters/definitions.tex'

// Where the focused editor's caret is: its file, line and that line's text; null when no editor has the focus.
const CARET = `(() => {
  const content = document.activeElement?.closest?.('.cm-content')
  const view = content?.cmTile?.root?.view
  if (!view || !content.checkVisibility()) return null
  const line = view.state.doc.lineAt(view.state.selection.main.head)
  return { file: content.getAttribute('aria-label').replace(/^Edit /, ''), line: line.number, text: line.text }
})()`

// Notes in the page when the last real press came and when the caret first stood off where it was: polled every
// few milliseconds in the page itself, so the figure does not include the test's own round trips.
async function watchCaret(app) {
  await app.execute(`const from = ${CARET}
    clearInterval(window.__caretWatch?.timer)
    const watch = { startAt: performance.now(), pressAt: null, arrivedAt: null, at: null }
    watch.onPress = (event) => { if (event.isTrusted) watch.pressAt = performance.now() }
    window.addEventListener('mousedown', watch.onPress, true)
    watch.timer = setInterval(() => {
      const at = ${CARET}
      if (!at || (from && at.file === from.file && at.line === from.line)) return
      watch.arrivedAt = performance.now()
      watch.at = at
      clearInterval(watch.timer)
      window.removeEventListener('mousedown', watch.onPress, true)
    }, 4)
    if (window.__caretWatch) window.removeEventListener('mousedown', window.__caretWatch.onPress, true)
    window.__caretWatch = watch`)
}

// Waits for the jump watched, prints how long it took from the press (or from the watch, for a click without one),
// then waits until the jump's line reads `expected(text)` (`text` that line as the thesis has it) and answers where
// it jumped and that line. The whole line is waited for: part of `typed` next to the line's own text (" of", leading
// spaces) can already read as `typed` before the last key has arrived.
async function landedWith(app, what, typed, files, expected) {
  await app.waitFor('window.__caretWatch.arrivedAt !== null', { what: `${what}: the caret moved` })
  const watch = await app.execute('const w = window.__caretWatch; return { ms: w.arrivedAt - (w.pressAt ?? w.startAt), pressed: w.pressAt !== null, at: w.at }')
  console.log(`     ${what}: ${watch.pressed ? 'press' : 'click'} → caret ${Math.round(watch.ms)} ms`)
  const { file, line } = watch.at
  const lineNow = `${viewOf(file)}.state.doc.line(${line}).text`
  const whole = expected(lineOf(files, file, line))
  await app.waitFor(`${lineNow} === ${JSON.stringify(whole)}`, { what: `${what}: ${JSON.stringify(whole)} on the jump's line ${file}:${line}` }).catch(async (error) => {
    const where = await app.execute(`return [...document.querySelectorAll('${shown} .cm-content')].map((c) => c.cmTile?.root?.view).filter(Boolean)
      .flatMap((v) => v.state.doc.toString().split('\\n').map((text, i) => [v.contentDOM.getAttribute('aria-label'), i + 1, text]))
      .filter(([, , text]) => text.includes(${JSON.stringify(typed.trim())}))`)
    throw new Error(`${error.message}; "${typed.trim()}" went to ${JSON.stringify(where)}`)
  })
  return { file, line, text: await app.execute(`return ${lineNow}`) }
}

/// Puts `file`'s line `line` back to `text`.
const restoreLine = (app, file, line, text) => app.execute(`const view = ${viewOf(file)}, at = view.state.doc.line(${line})
  view.dispatch({ changes: { from: at.from, to: at.to, insert: ${JSON.stringify(text)} } })`)

const fileRow = (name) =>
  `[...document.querySelectorAll('${shown} nav[aria-label="Project files"] .explorer__row')].find((row) => row.textContent.trim() === ${JSON.stringify(name)})`

/// Shows the sidebar's Files view.
async function showFiles(app) {
  const filesButton = `[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes('Files'))`
  await app.waitFor(filesButton, { what: 'the Files view button' })
  await app.execute(`${filesButton}.click()`)
}

async function caretAtLine(app, path, line) {
  await app.execute(`const view = ${viewOf(path)}
    view.dispatch({ selection: { anchor: view.state.doc.line(${line}).from }, scrollIntoView: true }); view.focus()`)
}

export const tests = [
  {
    name: 'a real click with no keys before it jumps at once, and keys typed 0.3 s after it land at the jump',
    async run(app) {
      const files = thesis()
      const root = await seedProject(app, files, 'Jump Thesis')
      await openProject(app, root)
      await app.waitFor(viewOf(INTRODUCTION), { what: 'the introduction in the continuous view', timeoutMs: 30000 })
      const sidebarButton = (name) => `[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes('${name}'))`
      const origin = await pageOrigin(app)
      const window = appWindow(app)
      const introLine = lineOf(files, INTRODUCTION, 4)
      const stopLoad = busyLoops(2)
      try {
        // An outline row far down the thesis, clicked while the caret stands in the introduction.
        await app.execute(`${sidebarButton('Outline')}.click()`)
        const termination = 'chapters/termination.tex'
        const row = `document.querySelector('${shown} .outline__row button[title="Jump to termination.tex:1"]')`
        await app.waitFor(row, { what: 'the outline row of the Termination chapter' })
        await caretAtLine(app, INTRODUCTION, 4)
        await watchCaret(app)
        let [x, y] = await screenPoint(app, origin, row)
        execFileSync('xdotool', ['windowfocus', '--sync', window, 'mousemove', String(x), String(y), 'click', '1', 'sleep', '0.3', 'type', '--delay', '15', '--args', '1', 'Quolls '])
        const outline = await landedWith(app, 'outline row', 'Quolls ', files, (text) => 'Quolls ' + text)
        assert.deepEqual(outline, { file: termination, line: 1, text: 'Quolls ' + lineOf(files, termination, 1) })
        assert.equal(await app.execute(`return ${viewOf(INTRODUCTION)}.state.doc.line(4).text`), introLine)
        await restoreLine(app, termination, 1, lineOf(files, termination, 1))

        // A click that brings no press (a script's or the keyboard's) does not wait for one either.
        await caretAtLine(app, INTRODUCTION, 4)
        await watchCaret(app)
        const definitions = `document.querySelector('${shown} .outline__row button[title="Jump to definitions.tex:1"]')`
        await app.execute(`window.__caretWatch.startAt = performance.now(); ${definitions}.click()`)
        execFileSync('xdotool', ['sleep', '0.3', 'type', '--delay', '15', '--args', '1', 'Dunnarts '])
        const synthetic = await landedWith(app, 'outline row clicked by a script', 'Dunnarts ', files, (text) => 'Dunnarts ' + text)
        assert.deepEqual(synthetic, { file: DEFINITIONS, line: 1, text: 'Dunnarts ' + lineOf(files, DEFINITIONS, 1) })
        await restoreLine(app, DEFINITIONS, 1, lineOf(files, DEFINITIONS, 1))

        // A search hit, clicked with the focus still in the search field: the keys replace the hit it selects.
        await app.execute(`${sidebarButton('Search')}.click()`)
        await app.type(`${shown} input[aria-label="Search project"]`, 'Automatic Licensing')
        const hit = `document.querySelector('${shown} .search-panel__match')`
        await app.waitFor(hit, { what: 'the search hit' })
        await watchCaret(app)
        ;[x, y] = await screenPoint(app, origin, hit)
        execFileSync('xdotool', ['windowfocus', '--sync', window, 'mousemove', String(x), String(y), 'click', '1', 'sleep', '0.3', 'type', '--delay', '15', '--args', '1', 'Bilbies '])
        const found = await landedWith(app, 'search hit', 'Bilbies ', files, (text) => text.replace('Automatic Licensing', 'Bilbies '))
        const hitLine = lineOf(files, found.file, found.line)
        assert.ok(hitLine.includes('Automatic Licensing'), hitLine)
        assert.equal(await app.execute(`return document.querySelector('${shown} input[aria-label="Search project"]').value`), 'Automatic Licensing')
        await restoreLine(app, found.file, found.line, hitLine)

        // A double click on a word of the compiled PDF beside the text.
        await app.execute(`[...document.querySelectorAll('${shown} button, .tab-strip button')].find((b) => b.textContent.trim() === 'Compile').click()`)
        const pane = `document.querySelector('${shown} [aria-label="Compiled PDF"]')`
        await app.waitFor(`${pane}?.querySelector('[data-testid="pdf-page-1"] canvas')?.width > 0`, { what: 'the compiled PDF', timeoutMs: 120000 })
        const page = `${pane}.querySelector('[data-testid="pdf-page-9"]')`
        await app.waitFor(page, { what: 'page 9' })
        await app.execute(`${page}.scrollIntoView({ block: 'start' })`)
        const span = `[...${page}.querySelectorAll('.pdfreader-textlayer span')].filter((s) => s.textContent.split(' ').length > 6)[3]`
        await app.waitFor(span, { what: 'the text of page 9', timeoutMs: 20000 })
        await app.execute(`(${span}).scrollIntoView({ block: 'center' })`)
        const words = await app.execute(`return (${span}).textContent`)
        await caretAtLine(app, INTRODUCTION, 4)
        await watchCaret(app)
        ;[x, y] = await screenPoint(app, origin, span)
        execFileSync('xdotool', ['windowfocus', '--sync', window, 'mousemove', String(x), String(y), 'click', '--repeat', '2', '--delay', '80', '1', 'sleep', '0.3', 'type', '--delay', '15', '--args', '1', 'Bandicoots '])
        const source = await landedWith(app, 'double click in the PDF', 'Bandicoots ', files, (text) => 'Bandicoots ' + text)
        const sourceLine = lineOf(files, source.file, source.line)
        assert.equal(source.text, 'Bandicoots ' + sourceLine)
        const near = files.find((file) => file.relPath === source.file).content.split('\n').slice(Math.max(0, source.line - 3), source.line + 2).join(' ')
        const word = words.split(/\s+/).filter((w) => /^[A-Za-z]{6,}$/.test(w)).sort((a, b) => b.length - a.length)[0]
        assert.ok(near.includes(word), `"${word}" (of "${words}") is not near ${source.file}:${source.line}`)
        assert.equal(await app.execute(`return ${viewOf(INTRODUCTION)}.state.doc.line(4).text`), introLine)
        await restoreLine(app, source.file, source.line, sourceLine)
      } finally {
        stopLoad()
      }
    },
  },
  {
    name: 'keys typed right before an outline click stay where they were typed, and keys right after it go before the heading',
    async run(app) {
      const files = thesis()
      const root = await seedProject(app, files, 'Keys Thesis')
      await openProject(app, root)
      await app.waitFor(viewOf(INTRODUCTION), { what: 'the introduction in the continuous view', timeoutMs: 30000 })
      const heading = files.find((file) => file.relPath === DEFINITIONS).content.split('\n').findIndex((l) => l.startsWith('\\chapter{')) + 1
      const row = `document.querySelector('${shown} .outline__row button[title="Jump to definitions.tex:${heading}"]')`
      await app.waitFor(row, { what: 'the outline row of the Definitions chapter' })
      const origin = await pageOrigin(app)
      const window = appWindow(app)
      const stopLoad = busyLoops(4)
      try {
        for (const [round, before, after] of [[1, 'wombats ', 'Quolls '], [2, 'numbats ', 'Dunnarts ']]) {
          const line = 3 + round
          const original = lineOf(files, INTRODUCTION, line)
          await caretAtLine(app, INTRODUCTION, line)
          // The heading as it was before the last round typed before it.
          if (round > 1) await app.execute(`const view = ${viewOf(DEFINITIONS)}, at = view.state.doc.line(${heading})
            view.dispatch({ changes: { from: at.from, to: at.to, insert: ${JSON.stringify(lineOf(files, DEFINITIONS, heading))} } })`)
          // The outline follows the text once typing pauses.
          await app.waitFor(row, { what: 'the outline row of the Definitions chapter' })
          const [x, y] = await screenPoint(app, origin, row)
          // One burst: keys 15 ms apart, the click at once, then the next keys as soon as the hand is back.
          execFileSync('xdotool', ['windowfocus', '--sync', window, 'type', '--delay', '15', '--args', '1', before,
            'mousemove', String(x), String(y), 'click', '1', 'sleep', '0.3', 'type', '--delay', '15', '--args', '1', after])
          const typedHere = original.startsWith(before) ? original : before + original
          await app.waitFor(`${viewOf(INTRODUCTION)}.state.doc.line(${line}).text === ${JSON.stringify(typedHere)}`, {
            what: `"${before}" where it was typed (round ${round})`,
          }).catch(async (error) => {
            const seen = await app.execute(`return ${viewOf(INTRODUCTION)}.state.doc.line(${line}).text`)
            throw new Error(`${error.message}: the line reads ${JSON.stringify(seen)}`)
          })
          const headingText = lineOf(files, DEFINITIONS, heading)
          await app.waitFor(`${viewOf(DEFINITIONS)}.state.doc.line(${heading}).text === ${JSON.stringify(after + headingText)}`, {
            what: `"${after}" before the heading (round ${round})`,
          }).catch(async (error) => {
            const seen = await app.execute(`return ${viewOf(DEFINITIONS)}.state.doc.line(${heading}).text`)
            throw new Error(`${error.message}: the heading's line reads ${JSON.stringify(seen)}`)
          })
          await sleep(200)
        }
      } finally {
        stopLoad()
      }
    },
  },
  {
    name: 'a name typed right after choosing Rename from the menu is the whole name',
    async run(app) {
      const root = await seedProject(app, [{ relPath: 'main.tex', content: '\\documentclass{article}\n\\begin{document}\nHi.\n\\end{document}\n' }, { relPath: 'notes.tex', content: 'notes\n' }], 'Rename Keys')
      await openProject(app, root)
      // Its own workspace, not the one shown before it.
      await app.waitFor(`${viewOf('main.tex')}?.state.doc.toString().includes('Hi.')`, { what: 'the project\'s workspace' })
      await showFiles(app)
      await app.waitFor(fileRow('notes.tex'), { what: 'notes.tex in Files' })
      const origin = await pageOrigin(app)
      const window = appWindow(app)
      const stopLoad = busyLoops(4)
      try {
        for (const [from, to] of [['notes.tex', 'ideas'], ['ideas.tex', 'plans']]) {
          const item = `[...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent.trim() === 'Rename')`
          // The menu is not what is tested: a right click the busy page lost is made again.
          for (let tries = 1; ; tries++) {
            const [x, y] = await screenPoint(app, origin, fileRow(from))
            execFileSync('xdotool', ['windowfocus', '--sync', window, 'mousemove', String(x), String(y), 'click', '3'])
            const opened = await app.waitFor(item, { what: 'the Rename item', timeoutMs: 10000 }).then(() => true, () => false)
            if (opened) break
            assert.ok(tries < 3, `no menu after ${tries} right clicks on ${from}: ${await app.screenshot('rename-no-menu')}`)
          }
          const [ix, iy] = await screenPoint(app, origin, item)
          execFileSync('xdotool', ['mousemove', String(ix), String(iy), 'click', '1', 'sleep', '0.1', 'type', '--delay', '15', '--args', '1', to, 'key', 'Return'])
          await app.waitFor(fileRow(`${to}.tex`), { what: `the file renamed ${to}.tex` }).catch(async (error) => {
            const names = await app.execute(`return [...document.querySelectorAll('${shown} nav[aria-label="Project files"] .explorer__row')].map((row) => row.textContent.trim())`)
            throw new Error(`${error.message}: Files lists ${JSON.stringify(names)}`)
          })
        }
      } finally {
        stopLoad()
      }
    },
  },
  {
    name: 'a name typed in a burst right before a click into the manuscript names the new or renamed file whole, and no key goes into the manuscript',
    async run(app) {
      const main = '\\documentclass{article}\n\\begin{document}\nWombats dig.\n\\end{document}\n'
      const root = await seedProject(app, [{ relPath: 'main.tex', content: main }, { relPath: 'notes.tex', content: 'notes\n' }], 'Name Keys')
      await openProject(app, root)
      await app.waitFor(`${viewOf('main.tex')}?.state.doc.toString().includes('Wombats')`, { what: "the project's workspace" })
      await showFiles(app)
      await app.waitFor(fileRow('notes.tex'), { what: 'notes.tex in Files' })
      const explorer = `document.querySelector('${shown} nav[aria-label="Project files"] .explorer')`
      const item = (text) => `[...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent.trim() === ${JSON.stringify(text)})`
      await app.execute(`window.__keyCount = 0; addEventListener('keydown', (event) => event.key.length === 1 && window.__keyCount++, true)`)
      const origin = await pageOrigin(app)
      const window = appWindow(app)
      const stopLoad = busyLoops(8)
      try {
        for (const [target, action, typed, named] of [
          [explorer, 'New File', 'burrow-survey.tex', 'burrow-survey.tex'],
          [fileRow('notes.tex'), 'Rename', 'field-notes', 'field-notes.tex'],
        ]) {
          // The click goes into main.tex, which a file just made replaced.
          const showMain = async () => {
            await app.execute(`${fileRow('main.tex')}.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))`)
            await app.waitFor(`${viewOf('main.tex')}?.contentDOM.checkVisibility()`, { what: 'main.tex shown' })
          }
          await showMain()
          // The menu and its field are not what is tested.
          await app.execute(`const box = (${target}).getBoundingClientRect()
            ;(${target}).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 4, clientY: box.bottom - 4 }))`)
          await app.waitFor(item(action), { what: `the ${action} item` })
          await app.execute(`${item(action)}.click()`)
          await app.waitFor(`document.activeElement?.matches('${shown} .explorer__field input')`, { what: `the name field of ${action}` })
          await app.execute('window.__keyCount = 0')
          const [x, y] = await screenPoint(app, origin, `${viewOf('main.tex')}.contentDOM.querySelectorAll('.cm-line')[2]`)
          execFileSync('xdotool', ['windowfocus', '--sync', window, 'type', '--delay', '15', '--args', '1', typed, 'mousemove', String(x), String(y), 'click', '1'])
          await app.waitFor(`window.__keyCount === ${typed.length}`, { what: `the keys of ${typed} handled` })
          await app.waitFor(`${fileRow(named)} && !document.querySelector('${shown} .explorer__field')`, { what: `${named} in Files` }).catch(async (error) => {
            const names = await app.execute(`return [...document.querySelectorAll('${shown} nav[aria-label="Project files"] .explorer__row')].map((row) => row.textContent.trim())`)
            throw new Error(`${error.message}: Files lists ${JSON.stringify(names)}`)
          })
          await showMain()
          assert.equal(await app.execute(`return ${viewOf('main.tex')}.state.doc.toString()`), main)
        }
      } finally {
        stopLoad()
      }
    },
  },
  {
    name: "keys typed right before a click on another file's tab or its row in Files stay in the file they were typed into",
    async run(app) {
      const root = await seedProject(app, [{ relPath: 'main.tex', content: '\\documentclass{article}\n\\begin{document}\nQuokkas smile.\n\\end{document}\n' }, { relPath: 'notes.tex', content: 'Wombat notes.\n' }], 'Tab Keys')
      await openProject(app, root)
      await app.waitFor(`${viewOf('main.tex')}?.state.doc.toString().includes('Quokkas')`, { what: "the project's workspace" })
      await showFiles(app)
      const tab = (name) => `[...document.querySelectorAll('${shown} [role="tab"]')].find((t) => t.textContent.includes(${JSON.stringify(name)}))`
      for (const name of ['notes.tex', 'main.tex']) {
        await app.waitFor(fileRow(name), { what: `${name} in Files` })
        await app.execute(`${fileRow(name)}.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))`)
        await app.waitFor(`${tab(name)}?.getAttribute('aria-selected') === 'true'`, { what: `${name} open in a tab` })
      }
      const origin = await pageOrigin(app)
      const window = appWindow(app)
      const stopLoad = busyLoops(4)
      try {
        // Each round types on at the line's end, and clicks notes.tex in the tab strip, then in Files.
        let typed = 'Quokkas smile.'
        for (const [target, words] of [[tab('notes.tex'), ' They wave at the camera.'], [fileRow('notes.tex'), ' Then they nap.']]) {
          await caretAtLine(app, 'main.tex', 3)
          await app.execute(`const view = ${viewOf('main.tex')}; view.dispatch({ selection: { anchor: view.state.doc.line(3).to } })
            window.__lastKeyUp = ''; addEventListener('keyup', (event) => (window.__lastKeyUp = event.key), true)`)
          const [x, y] = await screenPoint(app, origin, target)
          execFileSync('xdotool', ['windowfocus', '--sync', window, 'type', '--delay', '15', '--args', '1', words,
            'mousemove', String(x), String(y), 'click', '1'])
          await app.waitFor(`${tab('notes.tex')}.getAttribute('aria-selected') === 'true' && ${viewOf('notes.tex')}`, { what: 'notes.tex shown' })
          await app.waitFor(`window.__lastKeyUp === '.'`, { what: 'the last key handled' })
          assert.equal(await app.execute(`return ${viewOf('notes.tex')}.state.doc.toString()`), 'Wombat notes.\n')
          await app.execute(`${tab('main.tex')}.click()`)
          typed += words
          await app.waitFor(`${viewOf('main.tex')}?.state.doc.line(3).text === ${JSON.stringify(typed)}`, {
            what: 'the keys in main.tex',
          }).catch(async (error) => {
            throw new Error(`${error.message}: main.tex reads ${JSON.stringify(await app.execute(`return ${viewOf('main.tex')}?.state.doc.line(3).text`))}`)
          })
        }
      } finally {
        stopLoad()
      }
    },
  },
  {
    name: 'keys typed right before a click on a sidebar view, History or Live all go into the manuscript, and none presses the button',
    async run(app) {
      const root = await seedProject(app, [{ relPath: 'main.tex', content: '\\documentclass{article}\n\\begin{document}\nQuokkas smile.\n\\end{document}\n' }], 'Button Keys')
      await openProject(app, root)
      await app.waitFor(`${viewOf('main.tex')}?.state.doc.toString().includes('Quokkas')`, { what: "the project's workspace" })
      const view = (label) => `[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes(${JSON.stringify(label)}))`
      await app.execute(`window.__keyTargets = []
        addEventListener('keydown', (event) => event.key.length === 1 && window.__keyTargets.push(event.target.getAttribute?.('aria-label') ?? event.target.className), true)`)
      const origin = await pageOrigin(app)
      const window = appWindow(app)
      const stopLoad = busyLoops(4)
      try {
        let typed = 'Quokkas smile.'
        for (const [button, words, shows] of [
          [view('Search'), ' They wave at the camera.', `document.querySelector('${shown} input[aria-label="Search project"]')`],
          [`document.querySelector('button[aria-label="Version history"]')`, ' Then they nap.', `document.querySelector('[role="dialog"][aria-label="Version history"]')`],
          [`document.querySelector('button[aria-label="Live session"]')`, ' And eat grass.', `document.querySelector('[role="dialog"][aria-label="Live session"]')`],
        ]) {
          await caretAtLine(app, 'main.tex', 3)
          await app.execute(`const view = ${viewOf('main.tex')}; view.dispatch({ selection: { anchor: view.state.doc.line(3).to } }); window.__keyTargets = []`)
          const [x, y] = await screenPoint(app, origin, button)
          execFileSync('xdotool', ['windowfocus', '--sync', window, 'type', '--delay', '15', '--args', '1', words, 'mousemove', String(x), String(y), 'click', '1'])
          await app.waitFor(`window.__keyTargets.length === ${words.length} && ${shows}`, { what: `the keys handled and what the click shows (${words})` })
          typed += words
          await app.waitFor(`${viewOf('main.tex')}.state.doc.line(3).text === ${JSON.stringify(typed)}`, { what: 'the keys in main.tex' }).catch(async (error) => {
            throw new Error(`${error.message}: main.tex reads ${JSON.stringify(await app.execute(`return ${viewOf('main.tex')}.state.doc.line(3).text`))}`)
          })
          assert.deepEqual([...new Set(await app.execute('return window.__keyTargets'))], ['Edit main.tex'])
          execFileSync('xdotool', ['key', 'Escape'])
        }
      } finally {
        stopLoad()
      }
    },
  },
]
