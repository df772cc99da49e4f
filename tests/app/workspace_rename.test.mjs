// A chapter renamed in Files while it holds unsaved typing, with real X clicks and keys: the typing goes with the
// file to its new name and stays on screen, where Ctrl+S writes it; the main file's \include of the old name is said
// to name no file, in the continuous view and in the build log, instead of the chapter quietly leaving the PDF.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { pressKeys, typeKeys } from './run.mjs'
import { appWindow, pageOrigin, screenPoint } from './support/pointer.mjs'
import { openProject, seedProject } from './support/project.mjs'
import { lineOf, thesis } from './support/thesis.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const shown = '.keep-alive:not([hidden])'
const viewOf = (path) => `document.querySelector('${shown} .cm-content[aria-label="Edit ${path}"]')?.cmTile?.root?.view`
const OLD = 'chapters/introduction.tex'
const NEW = 'chapters/introduction-draft.tex'
const DISK_MS = 30000
const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

async function waitForDisk(file, holds, what) {
  for (let waited = 0; !(existsSync(file) && holds(readFileSync(file, 'utf8'))); waited += 100) {
    assert.ok(waited < DISK_MS, what)
    await sleep(100)
  }
}

// Waits until line `line` of `path`'s editor reads `text` whole: the line's own leading spaces make a prefix of
// typed keys read as all of them before the last has arrived.
async function lineReads(app, path, line, text, what) {
  const now = `${viewOf(path)}?.state.doc.line(${line}).text`
  await app.waitFor(`${now} === ${JSON.stringify(text)}`, { what }).catch(async (error) => {
    throw new Error(`${error.message}: the line reads ${JSON.stringify(await app.execute(`return ${now}`))}`)
  })
}

export const tests = [
  {
    name: 'a chapter renamed in Files keeps its unsaved typing on screen under the new name, and the old \\include is said to name no file',
    async run(app) {
      const files = thesis()
      const root = await seedProject(app, files, 'Rename Thesis')
      await openProject(app, root)
      await app.waitFor(viewOf(OLD), { what: 'the chapter in the continuous view', timeoutMs: 30000 })
      await app.execute(`const view = ${viewOf(OLD)}
        view.dispatch({ selection: { anchor: view.state.doc.line(3).from }, scrollIntoView: true }); view.focus()`)
      typeKeys(app, 'Wallabies ')
      await lineReads(app, OLD, 3, 'Wallabies ' + lineOf(files, OLD, 3), 'the typing in the chapter')
      await app.waitFor(`document.querySelector('${shown}')?.textContent.includes('Unsaved changes in introduction.tex')`, { what: 'the unsaved line' })

      // Files → chapters → right click introduction.tex → Rename, all with the real pointer and keys.
      const sidebarButton = `[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes('Files'))`
      await app.execute(`${sidebarButton}.click()`)
      const row = (name) => `[...document.querySelectorAll('${shown} nav[aria-label="Project files"] .explorer__row')].find((row) => row.textContent.trim() === ${JSON.stringify(name)})`
      await app.waitFor(row('chapters'), { what: 'the chapters folder in Files' })
      const origin = await pageOrigin(app)
      const window = appWindow(app)
      let [x, y] = await screenPoint(app, origin, row('chapters'))
      execFileSync('xdotool', ['windowfocus', '--sync', window, 'mousemove', String(x), String(y), 'click', '1'])
      await app.waitFor(row('introduction.tex'), { what: 'introduction.tex in Files' })
      ;[x, y] = await screenPoint(app, origin, row('introduction.tex'))
      execFileSync('xdotool', ['mousemove', String(x), String(y), 'click', '3'])
      const item = `[...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent.trim() === 'Rename')`
      await app.waitFor(item, { what: 'the Rename item' })
      ;[x, y] = await screenPoint(app, origin, item)
      execFileSync('xdotool', ['mousemove', String(x), String(y), 'click', '1'])
      const field = `document.querySelector('${shown} nav[aria-label="Project files"] input')`
      await app.waitFor(`${field} === document.activeElement`, { what: 'the name field' })
      execFileSync('xdotool', ['type', '--delay', '15', '--args', '1', 'introduction-draft', 'key', 'Return'])
      await app.waitFor(row('introduction-draft.tex'), { what: 'the renamed file in Files' })

      // The typing is on screen under the new name, still unsaved.
      await app.waitFor(`${viewOf(NEW)}?.dom.checkVisibility() && ${viewOf(NEW)}.state.doc.line(3).text.startsWith('Wallabies ')`, {
        what: 'the renamed chapter, with its typing, on screen',
      }).catch(async (error) => {
        throw new Error(`${error.message}: ${await app.screenshot('renamed-not-shown')}`)
      })
      console.log(`     screenshot: ${await app.screenshot('renamed-with-typing')}`)
      assert.ok(!existsSync(join(root, OLD)))
      assert.ok(!readFileSync(join(root, NEW), 'utf8').includes('Wallabies '), 'the typing was saved without Ctrl+S')

      // More typing there, then Ctrl+S: both go into the new file.
      await app.execute(`const view = ${viewOf(NEW)}
        view.dispatch({ selection: { anchor: view.state.doc.line(5).from }, scrollIntoView: true }); view.focus()`)
      typeKeys(app, 'Potoroos ')
      await lineReads(app, NEW, 5, 'Potoroos ' + lineOf(files, OLD, 5), 'the typing after the rename')
      pressKeys(app, 'ctrl+s')
      await waitForDisk(join(root, NEW), (disk) => disk.includes('Wallabies ') && disk.includes('Potoroos '), 'both typings saved to the new name')
      assert.equal(readFileSync(join(root, NEW), 'utf8').split('\n')[2], 'Wallabies ' + lineOf(files, OLD, 3))
      assert.ok(!existsSync(join(root, OLD)), 'Ctrl+S made the old file again')

      // The continuous view: the include of the old name names no file, and no stale copy of the chapter shows.
      const mainTab = `[...document.querySelectorAll('${shown} [role="tab"]')].find((tab) => tab.textContent.includes('main.tex'))`
      await app.waitFor(mainTab, { what: 'the main file\'s tab' })
      await app.execute(`${mainTab}.click()`)
      const missing = `[...document.querySelectorAll('${shown} .wq-concat-missing')].find((row) => row.textContent === 'No file chapters/introduction.tex.')`
      await app.waitFor(missing, { what: 'the continuous view saying the included file is missing' }).catch(async (error) => {
        throw new Error(`${error.message}: ${await app.screenshot('missing-not-said')}`)
      })
      assert.ok(!(await app.execute(`return Boolean(document.querySelector('${shown} .cm-content[aria-label="Edit ${OLD}"]'))`)), 'the old chapter still shows')
      await app.execute(`${missing}.scrollIntoView({ block: 'center' })`)
      console.log(`     screenshot: ${await app.screenshot('include-names-no-file')}`)

      // The build log says so too.
      // Clicked once it is there and free: a background build may hold it a moment.
      const compile = `[...document.querySelectorAll('${shown} button, .tab-strip button')].find((b) => b.textContent.trim() === 'Compile' && !b.disabled)`
      await app.waitFor(`(() => { const button = ${compile}; button?.click(); return Boolean(button) })()`, { what: 'the Compile button', timeoutMs: 120000 })
      await app.waitFor(`document.querySelector('[title="View compile log"]') && !document.querySelector('.compile-toolbar__busy')`, { what: 'the build done', timeoutMs: 120000 })
      await app.waitFor(`document.querySelector('${shown} [aria-label="Compiled PDF"] [data-testid="pdf-page-1"]')`, { what: 'the PDF', timeoutMs: 120000 })
      await app.execute(`document.querySelector('[title="View compile log"]').click()`)
      const warning = `[...document.querySelectorAll('${shown} .compile-log__row--warning .compile-log__message')].find((m) => m.textContent === 'No file chapters/introduction.tex.')`
      await app.waitFor(warning, { what: 'the warning in the build log' }).catch(async (error) => {
        const rows = await app.execute(`return [...document.querySelectorAll('${shown} .compile-log__row')].map((r) => r.className + ': ' + r.textContent)`)
        throw new Error(`${error.message}: ${JSON.stringify(rows)}`)
      })
      console.log(`     screenshot: ${await app.screenshot('build-log-no-file')}`)
    },
  },
]
