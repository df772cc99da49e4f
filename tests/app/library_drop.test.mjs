// Files dragged from a file manager onto the Library's table, with the real pointer: a paper's PDF, then its BibTeX
// entry, which the engine merges into the paper; the detail pane open on the paper shows what the entry brought,
// its abstract too. A PDF whose byline gives the engine neither authors nor a year is one paper with its entry,
// whichever of the two comes first. A folder dropped there fails with the shell's reason, not as a missing file.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { clickAt, dropOn } from './support/pointer.mjs'

const DOI = '10.1234/quokka.2021.17'
const TITLE = 'Counting Quokkas on Rottnest Island'
const ABSTRACT = 'We count every quokka on the island at dawn.'
let pdf
let bib
let sleepPdf
let sleepBib
let diggingPdf
let diggingBib
let papers

export function environment(env) {
  const folder = mkdtempSync(join(tmpdir(), 'fenk-drop-'))
  writeFileSync(join(folder, 'paper.tex'), `\\documentclass{article}\n\\begin{document}\n\\section*{${TITLE}}\nDOI: ${DOI}\n\nWe count quokkas.\n\\end{document}\n`)
  execFileSync('pdflatex', ['-interaction=nonstopmode', '-halt-on-error', 'paper.tex'], { cwd: folder, stdio: 'ignore' })
  pdf = join(env.HOME, 'Lovelace 2021.pdf')
  writeFileSync(pdf, readFileSync(join(folder, 'paper.pdf')))
  // Written as another manager exports it: the DOI as a link, in capitals, the title in sentence case.
  bib = join(env.HOME, 'lovelace.bib')
  writeFileSync(bib, `@article{lovelace21, title={Counting quokkas on Rottnest Island}, author={Lovelace, Ada}, year={2021},
  journal={Marsupial Letters}, doi={https://doi.org/${DOI.toUpperCase()}}, abstract={${ABSTRACT}}}\n`)
  const wombat = (name, title) => {
    writeFileSync(join(folder, `${name}.tex`), `\\documentclass{article}\n\\pagestyle{empty}\n\\begin{document}\n\\section*{${title}}\nBea Wombat, 2019.\n\nWombats rest in burrows by day.\n\\end{document}\n`)
    execFileSync('pdflatex', ['-interaction=nonstopmode', '-halt-on-error', `${name}.tex`], { cwd: folder, stdio: 'ignore' })
    const file = join(env.HOME, `${name}.pdf`)
    writeFileSync(file, readFileSync(join(folder, `${name}.pdf`)))
    return file
  }
  sleepPdf = wombat('sleep', 'Sleep Patterns of the Wombat')
  sleepBib = join(env.HOME, 'sleep.bib')
  writeFileSync(sleepBib, '@article{w, title={Sleep patterns of the wombat.}, author={Wombat, Bea}, year={2019}}\n')
  diggingPdf = wombat('digging', 'Digging Habits of the Wombat')
  diggingBib = join(env.HOME, 'digging.bib')
  writeFileSync(diggingBib, '@article{d, title={Digging habits of the wombat.}, author={Wombat, Bea}, year={2019}}\n')
  // A folder as a file manager drags it, a paper inside: the folder itself is no file to import.
  papers = join(env.HOME, 'Papers')
  mkdirSync(papers)
  writeFileSync(join(papers, 'Lovelace 2021.pdf'), readFileSync(pdf))
  return { FENK_ENABLE_NETWORK_CATALOGS: '0' }
}

const tray = '[aria-label="Import progress"]'
const taskDetail = (name) =>
  `[...document.querySelectorAll('${tray} .import-tray__task')].find((t) => t.textContent.includes(${JSON.stringify(name)}))?.querySelector('.import-tray__detail')?.textContent`
const pane = `document.querySelector('.paper-detail')`

export const tests = [
  {
    name: "a paper's BibTeX entry dropped after its PDF fills the open detail pane, its abstract too",
    async run(app) {
      const engine = await waitForEngine(app)
      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await dropOn(app, [pdf], `document.querySelector('[aria-label="Library papers"]')`)
      await app.waitFor(`${taskDetail('Lovelace 2021.pdf')} === 'Added'`, { what: 'the PDF imported and indexed' })
      const [paper] = (await engineCall(engine, 'GET', '/v1/references?abstracts=none')).references
      await clickAt(app, `document.querySelector('[data-paper-id="${paper.paper_id}"] .library-table__title')`)
      await app.waitFor(`${pane}?.textContent.includes('No abstract.')`, { what: 'the paper in the detail pane' })

      await dropOn(app, [bib], `document.querySelector('[aria-label="Library papers"]')`)
      await app.waitFor(`${taskDetail('lovelace.bib')} === '1 merged'`, { what: 'the entry merged into the paper' })
      assert.equal((await engineCall(engine, 'GET', '/v1/references?abstracts=none')).references.length, 1)
      await app.waitFor(`${pane}?.textContent.includes('Ada Lovelace · 2021 · Marsupial Letters')`, { what: 'the byline the entry brought' })
      await app.waitFor(`${pane}?.textContent.includes(${JSON.stringify(ABSTRACT)})`, { what: 'the abstract the entry brought' })
      await app.screenshot('merged-entry-in-pane')
    },
  },
  {
    name: 'a PDF without a readable byline and its BibTeX entry are one paper, whichever is dropped first',
    async run(app) {
      const engine = await waitForEngine(app)
      const table = `document.querySelector('[aria-label="Library papers"]')`
      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      const titled = async (words) => (await engineCall(engine, 'GET', '/v1/references?abstracts=none')).references.filter((p) => p.title.toLowerCase().includes(words))

      // A PDF's task leaves the tray a few seconds after it is ready: the engine says when it is indexed.
      const until = async (words, ready, what) => {
        for (let tries = 0; tries < 600; tries++) {
          if ((await titled(words)).some(ready)) return
          await new Promise((done) => setTimeout(done, 100))
        }
        assert.fail(`no paper titled "${words}" ${what}`)
      }
      const indexed = (words) => until(words, (p) => p.index_status === 'indexed', 'was indexed')
      await dropOn(app, [sleepPdf], table)
      await indexed('sleep patterns')
      await dropOn(app, [sleepBib], table)
      await app.waitFor(`${taskDetail('sleep.bib')} !== undefined`, { what: 'the entry imported' })
      assert.equal(await app.execute(`return ${taskDetail('sleep.bib')}`), '1 merged')
      const sleep = await titled('sleep patterns')
      assert.deepEqual(sleep.map((p) => [p.title, p.authors, p.year]), [['Sleep Patterns of the Wombat', ['Bea Wombat'], 2019]])

      await dropOn(app, [diggingBib], table)
      await until('digging habits', (p) => p.year === 2019, 'came from the entry')
      await dropOn(app, [diggingPdf], table)
      await indexed('digging habits')
      const digging = await titled('digging habits')
      assert.equal(digging.length, 1, `papers: ${JSON.stringify(digging.map((p) => p.title))}`)
      const detail = await engineCall(engine, 'GET', `/v1/references/${encodeURIComponent(digging[0].paper_id)}`)
      assert.equal(detail.files.length, 1)
      await app.screenshot('wombat-papers')
    },
  },
  {
    name: 'a dropped folder fails in the tray as not readable, not as a missing file',
    async run(app) {
      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      await dropOn(app, [papers], `document.querySelector('[aria-label="Library papers"]')`)
      const failed = `[...document.querySelectorAll('${tray} .import-tray__task')].find((t) => t.textContent.includes('Papers') && t.querySelector('.import-tray__detail--failed'))`
      await app.waitFor(failed, { what: 'the folder failed in the tray' })
      assert.equal(await app.execute(`return ${taskDetail('Papers')}`), 'file is not readable as a dropped import')
      await app.screenshot('dropped-folder')
    },
  },
]
