// Keys and a click close together, as real X input from a fast typist on a busy machine: the keys typed before an
// outline click stay where they were typed, the keys typed right after it land at the heading it jumps to, and a
// name typed right after choosing Rename is the whole name.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { appProcesses } from './run.mjs'
import { openProject, seedProject } from './support/project.mjs'
import { lineOf, thesis } from './support/thesis.mjs'
import { busyLoops } from './support/typing.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))
const shown = '.keep-alive:not([hidden])'
const viewOf = (path) => `document.querySelector('${shown} .cm-content[aria-label="Edit ${path}"]')?.cmTile?.root?.view`
const INTRODUCTION = 'chapters/introduction.tex'
const DEFINITIONS = 'chapters/definitions.tex'

function appWindow(app) {
  const [pid] = appProcesses(app.env.HOME)
  return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).toString().trim().split('\n').at(-1)
}

// Where the page's pixel (0, 0) lies on the X screen: the pointer moved to known places in the window, and the page
// asked where it saw it. The page may also report the pointer where an earlier test left it (on the focus change),
// so only a move seen exactly as far from the one before it as the pointer went counts.
async function pageOrigin(app) {
  await app.execute(`if (window.__seePointer) window.removeEventListener('mousemove', window.__seePointer)
    window.__seenPointer = []
    window.__seePointer = (event) => window.__seenPointer.push([event.clientX, event.clientY])
    window.addEventListener('mousemove', window.__seePointer)`)
  const window = appWindow(app)
  execFileSync('xdotool', ['windowfocus', '--sync', window])
  let last = null
  for (let move = 0; move < 12; move++) {
    const at = move % 2 === 0 ? 210 : 310
    const count = await app.execute('return window.__seenPointer.length')
    execFileSync('xdotool', ['mousemove', '--window', window, String(at), String(at)])
    // No event when the pointer already stood there: the next move goes elsewhere.
    const moved = await app.waitFor(`window.__seenPointer.length > ${count}`, { what: 'the pointer seen by the page', timeoutMs: 5000 }).then(() => true, () => false)
    const seen = moved ? await app.execute('return window.__seenPointer.at(-1)') : null
    if (seen && last && Math.abs(seen[0] - last[0]) === 100 && Math.abs(seen[1] - last[1]) === 100) {
      const geometry = execFileSync('xdotool', ['getwindowgeometry', window]).toString()
      const [, x, y] = /Position: (\d+),(\d+)/.exec(geometry)
      return { x: Number(x) + at - seen[0], y: Number(y) + at - seen[1] }
    }
    last = seen
  }
  throw new Error('the page never saw the pointer where it was moved')
}

// The middle of the element a script finds, on the X screen.
async function screenPoint(app, origin, element) {
  const box = await app.execute(`const box = (${element}).getBoundingClientRect(); return [box.left + box.width / 2, box.top + box.height / 2]`)
  return [Math.round(origin.x + box[0]), Math.round(origin.y + box[1])]
}

async function caretAtLine(app, path, line) {
  await app.execute(`const view = ${viewOf(path)}
    view.dispatch({ selection: { anchor: view.state.doc.line(${line}).from }, scrollIntoView: true }); view.focus()`)
}

export const tests = [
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
      const filesButton = `[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes('Files'))`
      await app.waitFor(filesButton, { what: 'the Files view button' })
      await app.execute(`${filesButton}.click()`)
      const fileRow = (name) => `[...document.querySelectorAll('${shown} nav[aria-label="Project files"] .explorer__row')].find((row) => row.textContent.trim() === ${JSON.stringify(name)})`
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
]
