// Source linking from a compiled PDF's reader tab in the real window: a double click on a word deep in a long
// manuscript shows its source line in the workspace, also when the workspace was left reading the PDF alone.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { openProject, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const COMPILE_TIMEOUT_MS = 120000
const shown = '.keep-alive:not([hidden])'
const compileButton = `[...document.querySelectorAll('${shown} button, .tab-strip button')].find((b) => b.textContent.trim() === 'Compile')`

// Paragraph n of the chapter is its line 2n − 1 and opens with the word "Quokka" and its number, so a word on any
// page names its line. 200 of them fill about fifty pages.
const PARAGRAPHS = 200
const paragraph = (n) =>
  `Quokka${n} ` + Array.from({ length: 70 }, (_, i) => ['island', 'marsupials', 'smile', 'visitors', 'burrows', 'rain', 'dusk'][(n + i) % 7]).join(' ') + '.'
const manuscript = [
  '\\documentclass{article}',
  '\\usepackage[a5paper]{geometry}',
  '\\begin{document}',
  '\\input{intro}',
  '\\input{chapter}',
  '\\end{document}',
].join('\n')
const chapter = Array.from({ length: PARAGRAPHS }, (_, i) => paragraph(i + 1) + '\n').join('\n')

export const tests = [
  {
    name: "a double click on a word deep in a compiled PDF's reader tab shows its source line in the workspace",
    async run(app) {
      const root = await seedProject(app, [{ relPath: 'main.tex', content: manuscript }, { relPath: 'intro.tex', content: 'Quokkas first.\n' }, { relPath: 'chapter.tex', content: chapter }], 'Long')
      await openProject(app, root)
      await app.waitFor(`document.querySelector('${shown} .wq-concat .cm-content[aria-label="Edit main.tex"]')`, { what: 'the manuscript in the continuous view' })
      await app.execute(`${compileButton}.click()`)
      await app.waitFor(`document.querySelector('[aria-label="Compiled PDF"] [data-testid="pdf-page-1"] canvas')?.width > 0`, {
        what: 'the compiled PDF drawn',
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      // The workspace is left reading the PDF alone, its text hidden.
      await app.execute(`document.querySelector('${shown} [role="radiogroup"][aria-label="View"] [role="radio"][aria-label="Reading"]').click()`)
      await app.waitFor(`!document.querySelector('${shown} .wq-concat')?.checkVisibility()`, { what: 'the reading view' })
      await app.waitForSelector('button[aria-label="Open in a reader tab"]')
      await app.click('button[aria-label="Open in a reader tab"]')

      const reader = `document.querySelector('[role="tabpanel"][aria-label="main.pdf"]')`
      await app.waitFor(`${reader}?.querySelector('[data-testid="pdf-page-10"]')`, { what: 'the reader tab' })
      await app.execute(`${reader}.querySelector('[data-testid="pdf-page-10"]').scrollIntoView({ block: 'start' })`)
      const word = `[...${reader}.querySelectorAll('[data-testid="pdf-page-10"] .pdfreader-textlayer span')].find((s) => /Quokka\\d+/.test(s.textContent))`
      await app.waitFor(word, { what: 'page 6 text' })
      await app.execute(`(${word}).scrollIntoView({ block: 'center' })`)
      const number = Number(/Quokka(\d+)/.exec(await app.execute(`return (${word}).textContent`))[1])
      await app.doubleClick(await app.execute(`return ${word}`))

      const editor = `document.querySelector('${shown} .cm-content[aria-label="Edit chapter.tex"]')`
      await app.waitFor(`document.activeElement === ${editor}`, { what: 'the source file in the workspace' })
      const line = `(() => { const node = document.getSelection().anchorNode
        return (node.nodeType === 1 ? node : node.parentElement).closest('.cm-line') })()`
      await app.waitFor(line, { what: 'the selected line' })
      assert.match(await app.execute(`return ${line}.textContent`), new RegExp(`^Quokka${number} `))
      // The line stands in the editor's view, not thousands of pixels below it.
      await app.waitFor(`(() => { const box = ${line}.getBoundingClientRect()
        return ${line}.contains(document.elementFromPoint(box.left + 4, box.top + 4)) })()`, { what: `line ${2 * number - 1} of the chapter in view` })
      console.log(`     screenshot: ${await app.screenshot('source-line-from-reader-tab')}`)
    },
  },
]
