// The version history of a project opened without one, in the real window on the shell's own git history: the
// text it held when opened is kept before anything is saved over it, and the History popover saves a version under
// the label the user types, with the unsaved typing on show, and with nothing new as well; a restore's version names
// the version it brought back.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { appWindow, pageOrigin, screenPoint } from './support/pointer.mjs'
import { call, openProject, seedProject } from './support/project.mjs'
import { busyLoops } from './support/typing.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const shown = '.keep-alive:not([hidden])'
const FIRST = '\\documentclass{article}\n\\begin{document}\nQuokkas smile at dawn.\n\\end{document}\n'
const popover = `document.querySelector('[role="dialog"][aria-label="Version history"]')`
const rowLabels = `return [...(${popover}?.querySelectorAll('.history-row__label') ?? [])].map((label) => label.textContent)`

export const tests = [
  {
    name: 'a project opened without history keeps its starting point, and the popover saves a version with its label',
    async run(app) {
      const root = await seedProject(app, [{ relPath: 'main.tex', content: FIRST }], 'Fresh History')
      assert.deepEqual(await call(app, 'project_list_versions', { root }), [])
      await openProject(app, root)
      const editor = `${shown} .wq-concat .cm-content[aria-label="Edit main.tex"]`
      await app.waitForSelector(editor)

      await app.click('button[aria-label="Version history"]')
      await app.waitFor(`${popover}?.textContent.includes('Starting point')`, { what: 'the starting point in the history' })

      // Typed, not saved: the version saved from the popover holds it all the same.
      await app.click('button[aria-label="Version history"]')
      await app.type(editor, 'Wombats dig. ')
      await app.click('button[aria-label="Version history"]')
      await app.waitForSelector('[role="dialog"][aria-label="Version history"] input[aria-label="Version label"]')
      await app.type('[role="dialog"][aria-label="Version history"] input[aria-label="Version label"]', 'Submitted draft\uE007')
      await app.waitFor(`${popover}?.querySelector('.history-panel__count')?.textContent === '2 versions'`, { what: 'the saved version listed' })
      assert.deepEqual(await app.execute(rowLabels), ['Submitted draft', 'Starting point'])
      console.log(`     screenshot: ${await app.screenshot('history-saved-with-label')}`)

      assert.match(readFileSync(join(root, 'main.tex'), 'utf8'), /Wombats dig\. /)
      const [saved, start] = await call(app, 'project_list_versions', { root })
      assert.equal(saved.message, 'Submitted draft')
      assert.equal(await call(app, 'project_version_file', { root, hash: start.hash, path: 'main.tex' }), FIRST)

      // A label with nothing new since the last version still names what is on show.
      await app.type('[role="dialog"][aria-label="Version history"] input[aria-label="Version label"]', 'Sent to supervisor\uE007')
      await app.waitFor(`${popover}?.querySelector('.history-panel__count')?.textContent === '3 versions'`, { what: 'the label saved' })
      assert.deepEqual(await app.execute(rowLabels), ['Sent to supervisor', 'Submitted draft', 'Starting point'])
      assert.equal(await app.execute(`return ${popover}.querySelector('.history-panel__error')`), null)

      // A restore's version names the version it brought back.
      await call(app, 'project_restore_version', { root, hash: start.hash })
      await app.execute(`window.dispatchEvent(new CustomEvent('wq:versions-changed'))`)
      await app.waitFor(`${popover}?.querySelector('.history-panel__count')?.textContent === '4 versions'`, { what: 'the restore listed' })
      assert.deepEqual(await app.execute(rowLabels), ['Restored Starting point', 'Sent to supervisor', 'Submitted draft', 'Starting point'])
      console.log(`     screenshot: ${await app.screenshot('history-restored')}`)
    },
  },
  {
    name: 'a label typed in a burst right before Save version is clicked names the version whole, and no key presses the button',
    async run(app) {
      const root = await seedProject(app, [{ relPath: 'main.tex', content: FIRST }], 'Burst Label')
      await openProject(app, root)
      await app.waitForSelector(`${shown} .wq-concat .cm-content[aria-label="Edit main.tex"]`)
      await app.click('button[aria-label="Version history"]')
      const field = '[role="dialog"][aria-label="Version history"] input[aria-label="Version label"]'
      await app.waitForSelector(field)
      await app.click(field)
      await app.execute(`window.__keyTargets = []
        addEventListener('keydown', (event) => event.key.length === 1 && window.__keyTargets.push(event.target.getAttribute?.('aria-label') ?? event.target.className), true)`)
      const save = `[...${popover}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Save version')`
      const [x, y] = await screenPoint(app, await pageOrigin(app), save)
      const label = 'Sent to the wombat committee for a second reading'
      const stopLoad = busyLoops(4)
      try {
        execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', '--delay', '15', '--args', '1', label, 'mousemove', String(x), String(y), 'click', '1'])
        await app.waitFor(`window.__keyTargets.length === ${label.length} && ${popover}?.querySelector('.history-panel__count')?.textContent === '2 versions'`, { what: 'the keys handled and the version saved' })
      } finally {
        stopLoad()
      }
      assert.deepEqual((await call(app, 'project_list_versions', { root })).map((version) => version.message), [label, 'Starting point'])
      assert.deepEqual([...new Set(await app.execute('return window.__keyTargets'))], ['Version label'])
      assert.equal(await app.execute(`return document.querySelector('${field}').value`), '')
    },
  },
]
