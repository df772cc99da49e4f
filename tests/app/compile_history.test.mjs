// The compile–view–fix loop and the version history in the real window, on the shell's own LaTeX build and git
// history: a manuscript compiles to a PDF beside its source, a broken build's error leads to its line, and a
// saved version opens as a diff and restores the project, saying the previous work was kept and dropping the
// build of the text it replaced.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { colourCount } from './run.mjs'
import { call, openProject, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const COMPILE_TIMEOUT_MS = 120000
const doc = (body) => `\\documentclass{article}\n\\begin{document}\n${body}\n\\end{document}\n`
const FIRST = doc('Quokkas smile at dawn.')
const SECOND = doc('Quokkas frown at noon.')
const BROKEN = doc('Quokkas smile.\n\\badmacro')

let root // Shared by the steps below, in order.

const editor = `document.querySelector('.cm-content[aria-label="Edit main.tex"]')`
const editorText = `[...(${editor}?.querySelectorAll('.cm-line') ?? [])].map((line) => line.textContent).join('\\n')`
const buttonByText = (text) => `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`
const clickButton = (app, text) => app.execute(`${buttonByText(text)}.click()`)
const filesView = `[...document.querySelectorAll('nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes('Files'))`
const caretLineText = (app) =>
  app.execute(`const node = document.getSelection().anchorNode
    const element = node.nodeType === 1 ? node : node.parentElement
    return element.closest('.cm-line')?.textContent ?? ''`)

export const tests = [
  {
    name: 'a manuscript compiles to a PDF beside its source, and a broken build leads from its error to the line',
    async run(app) {
      root = await seedProject(app, [{ relPath: 'main.tex', content: FIRST }])
      await call(app, 'project_save_version', { root, label: 'First draft' })
      await call(app, 'project_write', { root, relPath: 'main.tex', content: SECOND })
      await call(app, 'project_save_version', { root, label: 'Second draft' })

      await openProject(app, root)
      await app.waitFor(filesView, { what: "the sidebar's Files view" })
      await app.execute(`${filesView}.click()`)
      const treeItem = `[...document.querySelectorAll('[aria-label="Project files"] *')].find((e) => e.children.length === 0 && e.textContent.trim() === 'main.tex')`
      await app.waitFor(treeItem, { what: 'the workspace with its files' })
      await app.execute(`${treeItem}.click()`)
      await app.waitFor(`${editorText}.includes('frown')`, { what: 'main.tex in the workspace' })
      await app.waitFor(buttonByText('Compile'), { what: 'the compile button' })
      await clickButton(app, 'Compile')
      await app.waitFor(`document.querySelector('[aria-label="Compiled PDF"] [data-testid="pdf-page-1"] canvas')?.width > 0`, {
        what: 'the compiled PDF drawn',
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      const screenshot = await app.screenshot('compiled-pdf')
      assert.ok(colourCount(screenshot) > 16, `${screenshot} is blank`)
      console.log(`     screenshot: ${screenshot}`)

      await call(app, 'project_write', { root, relPath: 'main.tex', content: BROKEN })
      await app.waitFor(`${editorText}.includes('badmacro')`, { what: 'the broken text in the editor' })
      await clickButton(app, 'Compile')
      const issue = `document.querySelector('.compile-status__issue')`
      await app.waitFor(`${issue}?.textContent.includes('Undefined control sequence.')`, {
        what: 'the error in the status line',
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      assert.match(await app.execute(`return ${issue}.textContent`), /^main\.tex:4 /)
      await app.waitFor(`document.querySelector('[aria-label="Compile log"]')`, { what: 'the compile log' })
      await app.execute(`${issue}.click()`)
      await app.waitFor(`document.activeElement === ${editor}`, { what: 'the editor focused at the error' })
      assert.equal(await caretLineText(app), '\\badmacro')
    },
  },
  {
    name: 'the history lists the saved versions, opens one as a diff, and restores the project to it',
    async run(app) {
      await app.click('button[aria-label="Version history"]')
      const row = (label) => `[...document.querySelectorAll('[role="dialog"][aria-label="Version history"] [role="button"]')].find((r) => r.textContent.includes(${JSON.stringify(label)}))`
      await app.waitFor(`${row('Second draft')}?.textContent.includes('Edited main.tex')`, { what: 'the second draft with its change' })
      await app.execute(`${row('First draft')}.click()`)
      const section = `document.querySelector('[aria-label="Changed file main.tex"]')`
      await app.waitFor(`${section}?.textContent.includes('Quokkas smile at dawn.')`, { what: 'the first draft as a diff' })
      const screenshot = await app.screenshot('version-diff')
      console.log(`     screenshot: ${screenshot}`)

      await clickButton(app, 'Restore this version')
      await app.waitFor(`document.querySelector('[role="dialog"][aria-label="Restore version"]')`, { what: 'the restore dialog' })
      await app.execute(`[...document.querySelectorAll('[role="dialog"][aria-label="Restore version"] button')].find((b) => b.textContent.trim() === 'Restore').click()`)
      await app.waitFor(`!document.querySelector('[role="dialog"][aria-label="Restore version"]')`, { what: 'the restore to finish' })
      assert.equal(readFileSync(join(root, 'main.tex'), 'utf8'), FIRST)
      await app.waitFor(`[...document.querySelectorAll('.notices__item')].some((n) => n.textContent === 'Restored "First draft" — your previous work was saved as a new version.')`, { what: 'the restore notice' })
      // The build of the text before the restore is gone from the output side.
      const output = ['[aria-label="Compiled PDF"]', '[aria-label="Compile log"]', '.compile-status__issue']
      assert.deepEqual(await app.execute(`return arguments[0].filter((selector) => document.querySelector(selector))`, output), [])
    },
  },
]
