// Attaching a PDF in the real window, with real X clicks and keys: a paper imported through the import dialog is
// open in its reader tab when a revised PDF of the same file name is attached from its detail pane (picked in the
// app's own GTK file dialog). The store keeps one file per name, so the revision replaces the copy the tab reads,
// and the tab shows the revision's pages.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { createHash } from 'node:crypto'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { clickAt } from './support/pointer.mjs'
import { chooseImportFiles } from './support/ui.mjs'

const TITLE = 'Wombat Burrows of Rottnest'
const versions = {}
let picked

// Two versions of one paper, made by pdflatex: the draft counts seventeen burrows, the revision forty.
function makePdf(folder, name, count) {
  writeFileSync(join(folder, `${name}.tex`), String.raw`\documentclass{article}
\usepackage[pdftitle={${TITLE}},pdfauthor={Ada Marsh}]{hyperref}
\begin{document}
\section*{${TITLE}}
The ${name} counts ${count} burrows.
\end{document}
`)
  execFileSync('pdflatex', ['-interaction=nonstopmode', `${name}.tex`], { cwd: folder, stdio: 'ignore', timeout: 60000 })
  return join(folder, `${name}.pdf`)
}

export function environment(env) {
  const folder = mkdtempSync(join(env.HOME, 'tex-'))
  versions.draft = makePdf(folder, 'draft', 'seventeen')
  versions.revision = makePdf(folder, 'revision', 'forty')
  picked = join(env.HOME, 'wombats.pdf')
  copyFileSync(versions.draft, picked)
  return { FENK_E2E_PICK_IMPORTS: picked }
}

const xdotool = (...args) => execFileSync('xdotool', args, { timeout: 15000 }).toString().trim()
const traySummary = `(document.querySelector('[aria-label="Import progress"] .import-tray__summary')?.textContent ?? null)`
const row = (id) => `document.querySelector('[data-paper-id=${JSON.stringify(id)}]')`
const readerText = `[...(document.querySelector('[role="tabpanel"][aria-label=${JSON.stringify(TITLE)}]')?.querySelectorAll('.pdfreader-textlayer') ?? [])].map((t) => t.textContent).join(' ')`
const sha256 = (path) => createHash('sha256').update(readFileSync(path)).digest('hex')

// Picks `path` in the app's GTK dialog titled `title`, typed into its location field as a user would.
function pickInDialog(title, path) {
  const [dialog] = xdotool('search', '--sync', '--onlyvisible', '--name', `^${title}$`).split('\n')
  xdotool('windowfocus', '--sync', dialog)
  // Pauses for the location field to open and for its completion to settle, as a person's typing would allow.
  xdotool('key', '--clearmodifiers', 'ctrl+l', 'sleep', '0.5')
  xdotool('type', '--delay', '10', path)
  xdotool('sleep', '0.8', 'key', '--clearmodifiers', 'Return')
}

export const tests = [
  {
    name: 'a revised PDF attached under the same name shows its pages in the open reader tab',
    async run(app) {
      const engine = await waitForEngine(app)
      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)
      await app.waitFor(`${traySummary} === '1 PDF ready to search'`, { what: 'the draft imported' })
      const [paper] = (await engineCall(engine, 'GET', '/v1/references')).references
      await clickAt(app, `${row(paper.paper_id)}?.querySelector('[aria-label="Open the PDF"]')`, { what: 'the paper in the Library' })
      await app.waitFor(`${readerText}.includes('seventeen')`, { what: 'the draft in its reader tab' })

      copyFileSync(versions.revision, picked)
      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      await clickAt(app, `${row(paper.paper_id)}?.querySelector('.library-table__title')`, { what: 'the paper row' })
      await clickAt(app, `document.querySelector('[aria-label="Attach a PDF"]:not(:disabled)')`, { what: 'Attach a PDF' })
      pickInDialog('Attach PDF', picked)
      const revised = sha256(versions.revision)
      const deadline = Date.now() + 60000
      for (;;) {
        const { files } = await engineCall(engine, 'GET', `/v1/references/${paper.paper_id}`)
        if (files.length === 1 && files[0].sha256 === revised && files[0].index_status === 'indexed') break
        assert.ok(Date.now() < deadline, `the revision was never indexed: ${JSON.stringify(files)}`)
        await new Promise((done) => setTimeout(done, 200))
      }

      await clickAt(app, `document.querySelector('[role="tab"][title=${JSON.stringify(TITLE)}]')`, { what: 'the reader tab' })
      await app.waitFor(`${readerText}.includes('forty')`, { what: 'the revision in the reader tab' })
      assert.ok(!(await app.execute(`return ${readerText}.includes('seventeen')`)), 'the draft is still shown beside the revision')
    },
  },
]
