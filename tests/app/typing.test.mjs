// Typing in the real window with real keys (xdotool, a key every 15 ms, as a fast typist): a key typed into a
// review's notes or into a thesis in the continuous manuscript view redraws the field, not the window around it.
// Redrawing the window on every key made the text lag seconds behind the keys on a busy machine (the typing
// benchmark, tests/app/bench/typing.bench.mjs, prints how far). React leaves a new props object on an element each
// time it draws it again: the elements around the field are watched for new ones after every key.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { pressKeys, typeKeys } from './run.mjs'
import { openProject, seedProject } from './support/project.mjs'
import { thesis } from './support/thesis.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const BURST = 'The second experiment lacks a baseline and its seeds.'

// From now on, after every key: how many keys there were, and after how many of them each element watched had
// been drawn again.
const watchRedraws = (selectors) => `
  const watched = ${JSON.stringify(selectors)}.map((selector) => {
    const element = document.querySelector(selector)
    const key = Object.keys(element).find((name) => name.startsWith('__reactProps$'))
    return { selector, element, key, props: element[key], redrawn: 0 }
  })
  const seen = (window.__redraws = { keys: 0, redrawn: {} })
  window.addEventListener('keydown', () => setTimeout(() => {
    seen.keys++
    for (const one of watched) {
      const now = one.element[one.key]
      if (now !== one.props) seen.redrawn[one.selector] = (seen.redrawn[one.selector] ?? 0) + 1
      one.props = now
    }
  }), true)`

// Whatever else draws the window again (a save, the outline following the text) comes now and then, not per key.
function assertFewRedraws({ keys, redrawn }, where) {
  assert.ok(keys >= BURST.length, `${where}: ${keys} keys seen, ${BURST.length} typed`) // Shift comes down too.
  for (const [selector, count] of Object.entries(redrawn))
    assert.ok(count <= keys / 4, `${where}: ${selector} was drawn again after ${count} of ${keys} keys`)
}

export const tests = [
  {
    name: 'a key typed into the review notes redraws the notes, not the window',
    async run(app) {
      const engine = await waitForEngine(app)
      await engineCall(engine, 'POST', '/v1/reviews', { title: 'Submission 7' })
      await app.reload('button[aria-label="Reviews"]')
      await app.click('button[aria-label="Reviews"]')
      const row = `[...document.querySelectorAll('.kit-side-row')].find((row) => row.textContent.includes('Submission 7'))`
      await app.waitFor(row, { what: 'the review' })
      await app.execute(`${row}.click()`)
      const notes = 'textarea[aria-label="Review notes"]'
      await app.waitForSelector(notes)
      await app.click(notes)
      await app.execute(watchRedraws(['.app-shell', '.app-shell__main']))
      typeKeys(app, BURST, { delay: 15 })
      await app.waitFor(`document.querySelector('${notes}').value.includes(${JSON.stringify(BURST)})`, { what: 'the keys in the notes', timeoutMs: 60000 })
      assertFewRedraws(await app.execute('return window.__redraws'), 'review notes')
    },
  },
  {
    name: "a key typed into a thesis in the continuous view redraws its editor, not the workspace",
    async run(app) {
      const root = await seedProject(app, thesis(), 'Thesis')
      await openProject(app, root)
      const chapter = `document.querySelector('.wq-concat .cm-content[aria-label="Edit chapters/introduction.tex"]')`
      await app.waitFor(`${chapter}?.offsetParent`, { what: 'the thesis', timeoutMs: 60000 })
      await app.execute(`const view = ${chapter}.cmTile.root.view
        view.focus()
        view.dispatch({ selection: { anchor: view.state.doc.length }, scrollIntoView: true })`)
      await app.execute(watchRedraws(['.workspace-split', '.wq-concat']))
      typeKeys(app, BURST, { delay: 15 })
      await app.waitFor(`${chapter}.cmTile.root.view.state.doc.toString().includes(${JSON.stringify(BURST)})`, { what: 'the keys in the thesis', timeoutMs: 60000 })
      assertFewRedraws(await app.execute('return window.__redraws'), 'thesis')
    },
  },
  {
    name: 'every key of a fast burst into a chapter lands in order in its file once saved',
    async run(app) {
      const files = thesis()
      const root = await seedProject(app, files, 'Thesis burst')
      await openProject(app, root)
      // The earlier thesis stays open behind this one: the chapter shown.
      const chapter = `[...document.querySelectorAll('.wq-concat .cm-content[aria-label="Edit chapters/introduction.tex"]')].find((chapter) => chapter.offsetParent)`
      await app.waitFor(chapter, { what: 'the chapter', timeoutMs: 60000 })
      const original = files.find((file) => file.relPath === 'chapters/introduction.tex').content
      // Mid-chapter, at the end of its fourth line: what follows must stay behind the burst.
      const at = await app.execute(`const view = ${chapter}.cmTile.root.view
        view.focus()
        const at = view.state.doc.line(4).to
        view.dispatch({ selection: { anchor: at }, scrollIntoView: true })
        return at`)
      const burst = ' Quokkas, wallabies (and 12 potoroos) were seen: none twice!'
      typeKeys(app, burst, { delay: 15 })
      pressKeys(app, 'ctrl+s')
      const path = join(root, 'chapters/introduction.tex')
      const expected = original.slice(0, at) + burst + original.slice(at)
      // Ctrl+S comes behind the keys: the one save holds all of them.
      for (const deadline = Date.now() + 60000; readFileSync(path, 'utf8') === original && Date.now() < deadline;)
        await new Promise((done) => setTimeout(done, 100))
      assert.equal(readFileSync(path, 'utf8'), expected)
    },
  },
]
