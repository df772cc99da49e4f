// The reading view in the real window, with the engine's scripted assistant: a file the assistant's answer
// links to, a double click in the PDF and a build message's jump all open where the line can be read and written,
// not behind the PDF that fills the window.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { openProject, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_ENGINE_SCRIPTED_AGENT: '1', FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const COMPILE_TIMEOUT_MS = 120000
const shown = '.keep-alive:not([hidden])'
const panel = '[data-testid="assistant-panel"]'
const compileButton = `[...document.querySelectorAll('${shown} button, .tab-strip button')].find((b) => b.textContent.trim() === 'Compile')`
const viewOption = (name) => `document.querySelector('${shown} [role="radiogroup"][aria-label="View"] [role="radio"][aria-label="${name}"]')`
const mainEditor = `document.querySelector('${shown} .wq-concat .cm-content[aria-label="Edit main.tex"]')`
const caretLine = `const node = document.getSelection().anchorNode
  const element = node?.nodeType === 1 ? node : node?.parentElement
  return element?.closest('.cm-line')?.textContent ?? ''`
const answerLink = `[...document.querySelectorAll('${panel} .answer__file-link')].find((b) => b.textContent.trim() === 'main.tex')`

// A one-line manuscript opened, compiled and shown in the reading view, the PDF alone; answers its folder.
async function openCompiledInReadingView(app, name, sentence) {
  const text = `\\documentclass{article}\n\\begin{document}\n${sentence}\n\\end{document}\n`
  const root = await seedProject(app, [{ relPath: 'main.tex', content: text }], name)
  await openProject(app, root)
  await app.waitFor(mainEditor, { what: 'main.tex in the continuous view' })
  await app.execute(`${compileButton}.setAttribute('data-test-compile', '')`)
  await app.click('[data-test-compile]')
  await app.waitFor(viewOption('Reading'), { what: 'the compiled PDF', timeoutMs: COMPILE_TIMEOUT_MS })
  await app.execute(`${viewOption('Reading')}.click()`)
  await app.waitFor(`!${mainEditor}`, { what: 'the PDF alone' })
  return root
}

export const tests = [
  {
    name: "in the reading view, a file the assistant links to opens for writing",
    async run(app) {
      await openCompiledInReadingView(app, 'Reading', 'Quokkas read at dusk.')

      await app.click('[aria-label="Open Fenk AI"]')
      await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)
      const id = await app.find(`${panel} textarea[aria-label="Message"]`)
      await app.driver.request('POST', `${app.session}/element/${id}/value`, { text: 'Where is my draft?\uE007' })
      await app.waitFor(answerLink, { what: 'the link in the answer' })
      await app.execute(`${answerLink}.click()`)
      await app.waitFor(mainEditor, { what: 'main.tex shown for writing' })
      assert.equal(await app.execute(`return ${viewOption('Writing')}.getAttribute('aria-checked')`), 'true')
      console.log(`     screenshot: ${await app.screenshot('opened-from-answer')}`)
    },
  },
  {
    name: 'in the reading view, a double click in the PDF and a build message\'s jump show their source line beside it',
    async run(app) {
      const root = await openCompiledInReadingView(app, 'Reverse', 'Wombats dig at dawn.')

      const word = `[...document.querySelectorAll('${shown} [aria-label="Compiled PDF"] .pdfreader-textlayer span')].find((s) => s.textContent.includes('Wombats'))`
      await app.waitFor(word, { what: 'the text of the PDF' })
      await app.execute(`window.__readPage = document.querySelector('${shown} [data-testid="pdf-page-1"]')`)
      await app.doubleClick(await app.execute(`return ${word}`))
      await app.waitFor(`document.activeElement === ${mainEditor}`, { what: 'main.tex beside the PDF' })
      assert.equal(await app.execute(caretLine), 'Wombats dig at dawn.')
      assert.ok(await app.execute('return window.__readPage.isConnected'), 'the PDF keeps its pages beside the text')
      assert.equal(await app.execute(`return ${viewOption('Writing + Reading')}.getAttribute('aria-checked')`), 'true')
      console.log(`     screenshot: ${await app.screenshot('reverse-search-from-reading')}`)

      // A broken build's log read in the reading view: its jump shows the line the same way.
      const broken = '\\documentclass{article}\n\\begin{document}\nWombats dig.\n\\badmacro\n\\end{document}\n'
      await app.invoke('project_write', { root, relPath: 'main.tex', content: broken })
      await app.waitFor(`${mainEditor}?.textContent.includes('badmacro')`, { what: 'the broken text on show' })
      await app.click('[data-test-compile]')
      const jump = `document.querySelector('${shown} [aria-label="Compile log"] [title^="Jump to main.tex"]')`
      await app.waitFor(jump, { what: "the failed build's log", timeoutMs: COMPILE_TIMEOUT_MS })
      await app.execute(`${viewOption('Reading')}.click()`)
      await app.waitFor(`!${mainEditor}`, { what: 'the log alone' })
      await app.execute(`${jump}.click()`)
      await app.waitFor(`document.activeElement === ${mainEditor}`, { what: 'main.tex beside the log' })
      assert.equal(await app.execute(caretLine), '\\badmacro')
    },
  },
]
