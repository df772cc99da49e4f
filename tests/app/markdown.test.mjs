// A Markdown manuscript's preview, clicked with the real pointer: a link to one of its own headings shows that
// heading, and a link to another file of the project opens that file in the workspace, unless no editor can show it.
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { clickAt } from './support/pointer.mjs'
import { openProject, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const shown = '.keep-alive:not([hidden])'
const content = (path) => `document.querySelector('${shown} .cm-content[aria-label="Edit ${path}"]')`
const filler = Array.from({ length: 30 }, (_, i) => `Paragraph ${i + 1} on how wombats dig.\n`).join('\n')
const MAIN = `# Burrows\n\nSee [the results](#results-and-dens), [the plan](plan.pdf) and [the field notes](notes/field%20notes.md).\n\n${filler}\n## Results and dens!\n\nBurrows were deep.\n\n${filler}`
const link = (text) => `[...document.querySelectorAll('${shown} .markdown-preview a')].find((a) => a.textContent === ${JSON.stringify(text)})`

export const tests = [
  {
    name: "a link in the preview to a heading shows the heading, and one to another file opens that file, but not a PDF in an editor",
    async run(app) {
      const root = await seedProject(app, [
        { relPath: 'main.md', content: MAIN },
        { relPath: 'notes/field notes.md', content: '# Field notes\n\nTwo burrows by the creek.\n' },
      ], 'Burrow Notes')
      writeFileSync(join(root, 'plan.pdf'), Buffer.from('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n', 'latin1'))
      await openProject(app, root)
      const filesButton = `[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes('Files'))`
      await clickAt(app, filesButton, { what: 'the Files view' })
      const row = `[...document.querySelectorAll('${shown} nav[aria-label="Project files"] .explorer__row')].find((row) => row.textContent.trim() === 'main.md')`
      await clickAt(app, row, { clicks: 2, what: 'main.md in Files' })
      await app.waitFor(content('main.md'), { what: 'main.md in its editor' })
      const preview = `[...document.querySelectorAll('${shown} button, .tab-strip button')].find((b) => b.textContent.trim() === 'Preview' && !b.disabled)`
      await clickAt(app, preview, { what: 'the Preview button' })
      await app.waitFor(link('the results'), { what: 'the preview' })

      // How far the heading's top lies below the top of the preview's text.
      const headingTop = `(() => {
        const heading = [...document.querySelectorAll('${shown} .markdown-preview h2')].find((h) => h.textContent === 'Results and dens!')
        return heading.getBoundingClientRect().top - document.querySelector('${shown} .markdown-preview__header').getBoundingClientRect().bottom
      })()`
      const below = await app.execute(`return ${headingTop}`)
      assert.ok(below > (await app.execute(`return document.querySelector('${shown} .markdown-preview').clientHeight`)), `the heading was in sight before the click: ${below}`)
      await clickAt(app, link('the results'))
      await app.waitFor(`Math.abs(${headingTop}) < 40`, { what: 'the heading at the top of the preview' }).catch(async (error) => {
        throw new Error(`${error.message}: it lies ${await app.execute(`return ${headingTop}`)} px below: ${await app.screenshot('heading-not-shown')}`)
      })
      console.log(`     screenshot: ${await app.screenshot('preview-heading')}`)

      await app.execute(`document.querySelector('${shown} .markdown-preview__body').parentElement.scrollTop = 0; ${link('the field notes')}.scrollIntoView()`)
      // The PDF first: the notes opening after it shows the click on it was handled.
      await clickAt(app, link('the plan'))
      await clickAt(app, link('the field notes'))
      await app.waitFor(`${content('notes/field notes.md')}?.checkVisibility() && ${content('notes/field notes.md')}.textContent.includes('Two burrows')`, { what: 'the linked file open' }).catch(async (error) => {
        throw new Error(`${error.message}: ${await app.screenshot('linked-file-not-open')}`)
      })
      console.log(`     screenshot: ${await app.screenshot('preview-linked-file')}`)
      const tabs = await app.execute(`return [...document.querySelectorAll('${shown} [role="tab"]')].map((tab) => tab.textContent)`)
      assert.ok(!tabs.some((tab) => tab.includes('plan.pdf')), `the PDF opened in an editor: ${tabs}`)
    },
  },
]
