// The reading view in the real window, with the engine's scripted assistant: a file the assistant's answer
// links to opens where it can be read and written, not behind the PDF that fills the window.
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
const answerLink = `[...document.querySelectorAll('${panel} .answer__file-link')].find((b) => b.textContent.trim() === 'main.tex')`

export const tests = [
  {
    name: "in the reading view, a file the assistant links to opens for writing",
    async run(app) {
      const text = '\\documentclass{article}\n\\begin{document}\nQuokkas read at dusk.\n\\end{document}\n'
      const root = await seedProject(app, [{ relPath: 'main.tex', content: text }], 'Reading')
      await openProject(app, root)
      await app.waitFor(mainEditor, { what: 'main.tex in the continuous view' })

      await app.execute(`${compileButton}.setAttribute('data-test-compile', '')`)
      await app.click('[data-test-compile]')
      await app.waitFor(viewOption('Reading'), { what: 'the compiled PDF', timeoutMs: COMPILE_TIMEOUT_MS })
      await app.execute(`${viewOption('Reading')}.click()`)
      await app.waitFor(`!${mainEditor}`, { what: 'the PDF alone' })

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
]
