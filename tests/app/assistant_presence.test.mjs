// The assistant's presence in a file the writer has open in its own tab, with the engine's scripted provider: while
// its card asks to add a line, the editor marks the place the line goes with "Editing", and the mark goes once the
// line is in.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { clickAt } from './support/pointer.mjs'
import { openProject, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_ENGINE_SCRIPTED_AGENT: '1', FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const shown = '.keep-alive:not([hidden])'
const panel = `${shown} [data-testid="assistant-panel"]`
const card = '[data-testid="agent-permission-card"]'
const editor = `${shown} .cm-content[aria-label="Edit draft.md"]`
const marker = `document.querySelector('${editor} .wq-agent-edit-presence')`

export const tests = [
  {
    name: 'an edit that adds a line is marked "Editing" where the line goes while its card waits',
    async run(app) {
      const root = await seedProject(app, [{ relPath: 'draft.md', content: '# Draft\n\nWombats dig burrows at night.\n' }], 'Burrows')
      await openProject(app, root)
      await app.execute(`[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes('Files')).setAttribute('data-test-files', '')`)
      await app.click('[data-test-files]')
      const row = `[...document.querySelectorAll('${shown} .explorer__row')].find((r) => r.textContent.trim() === 'draft.md')`
      await app.waitFor(row, { what: 'draft.md in Files' })
      await clickAt(app, row, { clicks: 2 })
      await app.waitForSelector(editor)
      await clickAt(app, `document.querySelector('[aria-label="Open Fenk AI"]')`)
      await app.type(`${panel} textarea[aria-label="Message"]`, '[[script:permission]] Add a comment line\uE007')
      await app.waitForSelector(card)
      // The scripted edit adds its line after the first one: the mark stands at that line's end.
      await app.waitFor(marker, { what: 'the Editing mark in draft.md' })
      assert.equal(await app.execute(`return ${marker}.textContent`), 'Editing')
      assert.equal(await app.execute(`return ${marker}.closest('.cm-line').textContent.replace(${marker}.textContent, '')`), '# Draft')
      // On the first line its label stands beside the mark, not cut off by the top of the editor.
      const [label, scroller] = await app.execute(`const box = (element) => { const { top, bottom } = element.getBoundingClientRect(); return { top, bottom } }
        return [box(${marker}.querySelector('.wq-agent-edit-presence-label')), box(${marker}.closest('.cm-scroller'))]`)
      assert.ok(label.top >= scroller.top && label.bottom <= scroller.bottom, `the label at ${label.top}–${label.bottom}, the editor at ${scroller.top}–${scroller.bottom}`)
      console.log(`     screenshot: ${await app.screenshot('editing-mark')}`)
      await app.clickText(`${card} button`, 'Allow')
      await app.waitFor(`document.querySelector('${panel}').innerText.includes('I added one comment line to draft.md.')`, { what: 'the answer after Allow' })
      await app.waitFor(`!${marker}`, { what: 'the mark gone once the line is in' })
    },
  },
]
