// The references panel of a paper laid out as the ACM sample is, in the real window: an early verbatim example
// shows the \bibliography command, the real one comes later. The panel keeps the bibliography the paper reads, a
// reference added from the library goes there, and its \cite builds defined with the installed TeX Live. A paper
// cited into it from the Library's Cite menu goes there as well, counts the draft at once, and shows in the panel's
// bibliography; one added from the panel counts the draft in the Library shown before.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { pressKeys, typeKeys } from './run.mjs'
import { clickAt } from './support/pointer.mjs'
import { openProject, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const COMPILE_TIMEOUT_MS = 180000
const shown = '.keep-alive:not([hidden])'

const MAIN = [
  '\\documentclass{article}',
  '\\begin{document}',
  '\\section{Citations and Bibliographies}',
  'The bibliography is built with BibTeX. Put these lines where it should go:',
  '\\begin{verbatim}',
  '  \\bibliographystyle{ACM-Reference-Format}',
  '  \\bibliography{bibfile}',
  '\\end{verbatim}',
  'where ``bibfile\'\' names your BibTeX file.',
  '',
  '\\section{Field notes}',
  'Clocks were ordered first by Lamport~\\cite{lamport1978time}.',
  'The quokkas smile at dawn',
  '',
  '\\bibliographystyle{plain}',
  '\\bibliography{sample-base}',
  '\\end{document}',
  '',
].join('\n')
const SAMPLE_BASE = `@article{lamport1978time,
  title = {Time, Clocks, and the Ordering of Events in a Distributed System},
  author = {Lamport, Leslie},
  journal = {Communications of the ACM},
  volume = {21},
  number = {7},
  pages = {558--565},
  year = {1978}
}
`
const TITLE = 'Island Quokkas and the Long Afternoons of Rottnest'
const LIBRARY = `@article{quokka2019island,
  title = {${TITLE}},
  author = {Wattle, Ada and Banksia, Lee},
  journal = {Journal of Marsupial Behaviour},
  year = {2019}
}
`

const WALLABY = 'Mating Calls of the Yellow-footed Rock-wallaby'
const WALLABY_ENTRY = `@article{wallaby2018calls,\n  title = {${WALLABY}},\n  author = {Saltbush, Kit},\n  year = {2018}\n}\n`

const sidebarView = (name) =>
  `[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label'), b.title].includes('${name}'))`
const buttonByText = (text) =>
  `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`
const pdfPage = `document.querySelector('${shown} [aria-label="Compiled PDF"] [data-testid="pdf-page-1"]')`

async function waitForFile(path, holds, what) {
  for (let waited = 0; !(existsSync(path) && holds(readFileSync(path, 'utf8'))); waited += 100) {
    assert.ok(waited < 30000, `${what}: ${existsSync(path) ? readFileSync(path, 'utf8') : 'no file'}`)
    await new Promise((done) => setTimeout(done, 100))
  }
}

export const tests = [
  {
    name: 'a reference added to a paper whose verbatim example names another bibliography goes to the one it reads, and its cite builds defined',
    async run(app) {
      const engine = await waitForEngine(app)
      await engineCall(engine, 'POST', '/v1/references/import', { content: LIBRARY, format: 'bibtex' })
      const root = await seedProject(app, [
        { relPath: 'main.tex', content: MAIN },
        { relPath: 'sample-base.bib', content: SAMPLE_BASE },
      ], 'ACM Sample')
      await openProject(app, root)
      await app.waitFor(sidebarView('References'), { what: "the sidebar's References view" })
      await app.execute(`${sidebarView('References')}.click()`)
      const sync = `document.querySelector('${shown} .references-panel__sync')`
      await app.waitFor(`${sync}?.textContent.trim() === 'Sync sample-base.bib'`, {
        what: 'the panel keeping sample-base.bib',
      }).catch(async (error) => {
        throw new Error(`${error.message}; it shows ${JSON.stringify(await app.execute(`return ${sync}?.textContent`))}`)
      })
      // The name of the file it writes is read whole in the sidebar's first width.
      const name = `${sync}.querySelector('.references-panel__sync-name')`
      await app.waitFor(`${name}.getBoundingClientRect().width > 0`, { what: 'the sync button drawn' })
      const cut = await app.execute(`return ${name}.scrollWidth > ${name}.clientWidth`)
      console.log(`     screenshot: ${await app.screenshot('sync-button')}`)
      assert.ok(!cut, 'the name of the .bib on the sync button is cut')

      await app.type(`${shown} .references-panel input[placeholder="Search your library to cite…"]`, 'Quokkas')
      await app.click(`${shown} button[aria-label="Add ${TITLE} to this manuscript"]`)
      const bib = join(root, 'sample-base.bib')
      await waitForFile(bib, (text) => text.includes('quokka2019island'), 'the added reference in sample-base.bib')
      assert.match(readFileSync(bib, 'utf8'), /@article\{lamport1978time,/, "the paper's own entry was lost")
      assert.equal(existsSync(join(root, 'bibfile.bib')), false, 'bibfile.bib was written')
      await app.waitFor(`[...document.querySelectorAll('${shown} .references-panel__note')].some((p) => p.textContent === 'sample-base.bib — 2 entries')`, {
        what: 'the sync line naming sample-base.bib',
      })

      // Cited at the end of a line of the continuous view, then built through Compile.
      await app.waitFor(`[...document.querySelectorAll('${shown} .wq-concat .cm-line')].some((l) => l.textContent === 'The quokkas smile at dawn')`, {
        what: 'the line to cite at',
      })
      await app.execute(`const line = [...document.querySelectorAll('${shown} .wq-concat .cm-line')].find((l) => l.textContent === 'The quokkas smile at dawn')
        const range = document.createRange(); range.setStart(line.firstChild, line.firstChild.length); range.collapse(true)
        getSelection().removeAllRanges(); getSelection().addRange(range); line.closest('.cm-content').focus()`)
      await app.click(`${shown} button[aria-label="Cite ${TITLE}"]`)
      await app.waitFor(`[...document.querySelectorAll('${shown} .wq-concat .cm-line')].some((l) => l.textContent === 'The quokkas smile at dawn\\\\cite{quokka2019island}')`, {
        what: 'the cite in the text',
      })
      await app.waitFor(`!${buttonByText('Compile')}?.disabled`, { what: 'the compile button enabled' })
      await app.execute(`${buttonByText('Compile')}.click()`)
      await app.waitFor(`${pdfPage}?.querySelector('canvas')?.width > 0 && ${pdfPage}.textContent.includes('smile at dawn[2]')`, {
        what: 'the PDF with the new cite',
        timeoutMs: COMPILE_TIMEOUT_MS,
      })
      console.log(`     screenshot: ${await app.screenshot('cite-built')}`)
      assert.match(readFileSync(join(root, 'main.tex'), 'utf8'), /smile at dawn\\cite\{quokka2019island\}/)
      const builds = join(app.dataFolder, 'latex-builds')
      const [folder] = readdirSync(builds)
      const text = execFileSync('pdftotext', ['-enc', 'UTF-8', join(builds, folder, 'main.pdf'), '-']).toString()
      assert.match(text, /smile at dawn\[2\]/, `the cite is not numbered:\n${text}`)
      assert.doesNotMatch(text, /\[\?\]/, `a cite is undefined:\n${text}`)
      // BibTeX's plain style lowers the title's letter case.
      assert.match(text, /Ada Wattle and Lee Banksia\. Island quokkas/, `the reference is not listed:\n${text}`)
      const log = readFileSync(join(builds, folder, 'main.log'), 'latin1')
      assert.doesNotMatch(log, /Citation `[^']*' .*undefined/, 'the build warns of an undefined citation')
    },
  },
  {
    name: 'a reference cited into the paper from the Library goes to the bibliography the paper reads',
    async run(app) {
      const engine = await waitForEngine(app)
      const title = 'Burrows of the Southern Hairy-nosed Wombat'
      await engineCall(engine, 'POST', '/v1/references/import', {
        content: `@article{wombat2021burrows,\n  title = {${title}},\n  author = {Stringybark, Ivy},\n  journal = {Australian Mammalogy},\n  year = {2021}\n}\n${WALLABY_ENTRY}`,
        format: 'bibtex',
      })
      const { manuscripts } = await engineCall(engine, 'GET', '/v1/manuscripts')
      const { root } = manuscripts.find((m) => m.title === 'ACM Sample')

      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      const row = `[...document.querySelectorAll('[role="option"]')].find((r) => r.textContent.includes(${JSON.stringify(title)}))`
      await clickAt(app, row, { what: 'the paper in the Library' })
      const cite = `[...document.querySelectorAll('.paper-detail__cite button')].find((b) => b.textContent.trim() === 'Cite')`
      await clickAt(app, cite, { what: 'the Cite button' })
      const item = `[...document.querySelectorAll('.paper-detail__menu .kit-menu-item')].find((i) => i.textContent.includes('ACM Sample'))`
      await clickAt(app, item, { what: 'the manuscript in the Cite menu' })
      const status = `[...document.querySelectorAll('.paper-detail__status')].map((s) => s.textContent).find((t) => t.startsWith('Added'))`
      await app.waitFor(status, { what: 'the cite status' })
      console.log(`     screenshot: ${await app.screenshot('library-cite')}`)
      assert.equal(await app.execute(`return ${status}`), 'Added 1 reference to “ACM Sample” — sample-base.bib updated (3 entries).')
      const bib = readFileSync(join(root, 'sample-base.bib'), 'utf8')
      assert.match(bib, /@article\{wombat2021burrows,/, 'the paper is not in the bibliography the paper reads')
      assert.match(bib, /@article\{lamport1978time,/, "the paper's own entry was lost")
      assert.equal(existsSync(join(root, 'references.bib')), false, 'references.bib was written')
      // The paper counts the draft that cites it now.
      const citedIn = `[...document.querySelectorAll('.paper-detail__fact')].find((f) => f.textContent.includes('Cited in'))?.querySelector('.paper-detail__fact-value').textContent`
      await app.waitFor(`${citedIn} === '1 draft'`, { what: 'the paper cited in 1 draft' }).catch(async (error) => {
        throw new Error(`${error.message}; it reads ${JSON.stringify(await app.execute(`return ${citedIn} ?? null`))}`)
      })

      // Back in the paper, its references panel lists the paper among the bibliography, to cite it from there.
      await clickAt(app, `document.querySelector('.rail__manuscript[aria-label="ACM Sample"]')`)
      const listed = `[...document.querySelectorAll('${shown} [aria-label="Bibliography"] .references-panel__title')].map((t) => t.textContent)`
      await app.waitFor(`${listed}.includes(${JSON.stringify(title)})`, { what: 'the paper in the Bibliography' }).catch(async (error) => {
        throw new Error(`${error.message}; it lists ${JSON.stringify(await app.execute(`return ${listed}`))}: ${await app.screenshot('stale-bibliography')}`)
      })
      assert.equal(await app.execute(`return document.querySelector('${shown} [aria-label="Bibliography"] .references-panel__count').textContent`), '2')
    },
  },
  {
    name: 'a paper added to the paper from its references panel counts the draft in the Library shown before',
    async run(app) {
      const title = WALLABY
      // The Library, already shown once, with the paper selected.
      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      const row = `[...document.querySelectorAll('[role="option"]')].find((r) => r.textContent.includes(${JSON.stringify(title)}))`
      await clickAt(app, row, { what: 'the paper in the Library' })
      await app.waitFor(`document.querySelector('.paper-detail__cite')`, { what: 'its details' })

      await clickAt(app, `document.querySelector('.rail__manuscript[aria-label="ACM Sample"]')`)
      const search = `document.querySelector('${shown} .references-panel input[placeholder="Search your library to cite…"]')`
      await clickAt(app, search, { what: 'the library search of the panel' })
      pressKeys(app, 'ctrl+a')
      typeKeys(app, 'wallaby')
      await clickAt(app, `document.querySelector('${shown} button[aria-label="Add ${title} to this manuscript"]')`, { what: 'the Add button' })
      await app.waitFor(`[...document.querySelectorAll('${shown} [aria-label="Bibliography"] .references-panel__title')].some((t) => t.textContent === ${JSON.stringify(title)})`, {
        what: 'the paper in the Bibliography',
      })

      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      const citedIn = `[...document.querySelectorAll('.paper-detail__fact')].find((f) => f.textContent.includes('Cited in'))?.querySelector('.paper-detail__fact-value').textContent`
      await app.waitFor(`${citedIn} === '1 draft'`, { what: 'the paper cited in 1 draft' }).catch(async (error) => {
        throw new Error(`${error.message}; it reads ${JSON.stringify(await app.execute(`return ${citedIn} ?? null`))}`)
      })
    },
  },
]
