// Compiling in the real window against `latexmk -pdf` typed by hand on the same manuscript, side by side: from the
// click on Compile until the build's result reaches the window ("done": the button says "Compile" again) and until
// page 1 of the new PDF is drawn in the pane beside the editor, against latexmk from start to exit. Two
// manuscripts: a thesis (report class, \include'd chapters, a table of contents) and a conference paper (IEEEtran,
// biblatex with biber, siunitx, TikZ). Each cold (no build files) and warm (after an edit to a chapter), rounds
// alternating which side goes first, after one warm-up round of each. Prints medians and ratios, and how long the
// page takes from the shell's answer to done, and the session's first compile apart; not a test.
// Usage, after a build: xvfb-run -a node tests/app/bench/compile.bench.mjs [rounds]
import { spawnSync } from 'node:child_process'
import { appendFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { dirname, join, relative, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchApp } from '../run.mjs'
import { openProject, seedProject } from '../support/project.mjs'
import { thesis } from '../support/thesis.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const rounds = Math.max(1, Number(process.argv[2] ?? 5))
const COMPILE_TIMEOUT_MS = 180000

const filesUnder = (folder) =>
  readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => {
      const path = join(entry.parentPath, entry.name)
      return { relPath: relative(folder, path), content: readFileSync(path, 'utf8') }
    })

const manuscripts = [
  { name: 'thesis', files: thesis(), edited: 'chapters/conveying/forms.tex' },
  { name: 'conference paper', files: filesUnder(resolve(here, '../fixtures/ieee-paper')), edited: 'chapters/method.tex' },
]

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

// latexmk as a writer runs it in the manuscript's folder, its output files beside the sources, from a terminal of
// its own (a session, which the kernel may give a share of the processor of its own, as the window's builds get);
// nonstopmode only so that a failure ends it instead of waiting at TeX's prompt.
function latexmkByHand(folder) {
  const started = process.hrtime.bigint()
  const run = spawnSync('latexmk', ['-pdf', '-interaction=nonstopmode', 'main.tex'], {
    cwd: folder,
    stdio: 'ignore',
    detached: true,
  })
  if (run.status !== 0) throw new Error(`latexmk by hand failed in ${folder}`)
  return Number(process.hrtime.bigint() - started) / 1e6
}

function removeBuildFiles(folder, files) {
  const sources = new Set(files.map((file) => file.relPath))
  for (const entry of readdirSync(folder, { recursive: true, withFileTypes: true })) {
    const path = join(entry.parentPath, entry.name)
    if (entry.isFile() && !sources.has(relative(folder, path))) rmSync(path)
  }
}

const compileButton = `[...document.querySelectorAll('.compile-toolbar button')].find((b) => /^Compil/.test(b.textContent.trim()))`

// Clicks Compile and answers, in ms from the click, when the button came back and when page 1 of the compiled PDF
// sent its first drawing. Both are taken in the page, so the driver's round trips do not count.
async function compileInWindow(app) {
  await app.waitFor(`${compileButton}?.textContent.trim() === 'Compile' && !${compileButton}.disabled`, {
    what: 'the Compile button ready',
    timeoutMs: COMPILE_TIMEOUT_MS,
  })
  await app.execute(`const button = ${compileButton}
    const marks = (window.__compileBench = { clicked: performance.now(), done: null, pageOne: null, busy: false, reply: null })
    // When the shell's answer to the compile is in the page: the rest up to done and page 1 is the page's own.
    const fetchBefore = window.fetch
    window.fetch = async (...args) => {
      const response = await fetchBefore(...args)
      if (!String(args[0]).includes('/latex_compile') || marks.reply !== null) return response
      for (const read of ['text', 'arrayBuffer']) {
        const body = response[read].bind(response)
        response[read] = async () => {
          const content = await body()
          marks.reply = performance.now()
          return content
        }
      }
      return response
    }
    const toolbar = document.querySelector('.compile-toolbar')
    const watch = new MutationObserver(() => {
      const label = ${compileButton}?.textContent.trim()
      if (label === 'Compiling…') marks.busy = true
      else if (label === 'Compile' && marks.busy && marks.done === null) marks.done = performance.now()
    })
    watch.observe(toolbar, { subtree: true, childList: true, characterData: true })
    const drawn = (event) => {
      const page = event.target.closest?.('[data-testid="pdf-page-1"]')
      if (!page || !page.closest('[aria-label="Compiled PDF"]') || page.closest('[hidden]')) return
      marks.pageOne = performance.now()
      document.removeEventListener('pdfpagedrawn', drawn, true)
    }
    document.addEventListener('pdfpagedrawn', drawn, true)
    marks.stop = () => { window.fetch = fetchBefore; watch.disconnect(); document.removeEventListener('pdfpagedrawn', drawn, true) }
    button.click()
    return null`)
  await app.waitFor('window.__compileBench.pageOne !== null && window.__compileBench.done !== null', {
    what: 'page 1 of the compiled PDF drawn',
    timeoutMs: COMPILE_TIMEOUT_MS,
  })
  const marks = await app.execute(`const marks = window.__compileBench; marks.stop()
    return { reply: marks.reply - marks.clicked, done: marks.done - marks.clicked, pageOne: marks.pageOne - marks.clicked }`)
  return marks
}

// One manuscript: a project in the window and a folder of its own for latexmk by hand, each with the same files.
async function measure(app, manuscript) {
  const root = await seedProject(app, manuscript.files, `Bench ${manuscript.name}`)
  await openProject(app, root)
  await app.waitFor(`document.querySelector('.keep-alive:not([hidden]) .cm-content[aria-label="Edit main.tex"]')`, {
    what: `${manuscript.name} open in the workspace`,
  })
  const byHand = mkdtempSync(join(tmpdir(), 'fenk-compile-bench-'))
  for (const { relPath, content } of manuscript.files) {
    const path = join(byHand, relPath)
    mkdirSync(dirname(path), { recursive: true })
    writeFileSync(path, content)
  }
  const builds = join(app.dataFolder, 'latex-builds')
  const cold = () => {
    rmSync(builds, { recursive: true, force: true })
    removeBuildFiles(byHand, manuscript.files)
  }
  let edits = 0
  const edit = () => {
    edits += 1
    const sentence = `\nA further sentence, number ${edits}.\n`
    appendFileSync(join(root, manuscript.edited), sentence)
    appendFileSync(join(byHand, manuscript.edited), sentence)
  }

  const figures = {}
  for (const [kind, prepare] of [
    ['cold', cold],
    ['warm, after an edit', edit],
  ]) {
    const rows = { byHand: [], reply: [], done: [], pageOne: [] }
    for (let round = 0; round <= rounds; ++round) {
      prepare()
      let window
      let hand
      if (round % 2 === 0) {
        window = await compileInWindow(app)
        hand = latexmkByHand(byHand)
      } else {
        hand = latexmkByHand(byHand)
        window = await compileInWindow(app)
      }
      if (round === 0) {
        // The warm-up: page cache, pdf.js's first load. The session's very first compile is printed on its own.
        firstCompile ??= { name: `${manuscript.name}, ${kind}`, hand, ...window }
        continue
      }
      rows.byHand.push(hand)
      rows.reply.push(window.reply)
      rows.done.push(window.done)
      rows.pageOne.push(window.pageOne)
    }
    figures[kind] = rows
  }
  rmSync(byHand, { recursive: true, force: true })
  return figures
}

let firstCompile = null

const ms = (value) => `${value.toFixed(0)} ms`.padStart(9)
const ratio = (value) => value.toFixed(2).padStart(6)

const { app, end } = await launchApp('compile-bench', (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') }))
try {
  console.log(`load average at start: ${loadavg().map((load) => load.toFixed(2)).join(' ')}; median of ${rounds} rounds`)
  console.log(`${''.padEnd(34)}${'latexmk'.padStart(9)}${'done'.padStart(10)}${'ratio'.padStart(7)}${'page 1'.padStart(10)}${'ratio'.padStart(7)}${'done→page 1'.padStart(13)}${'reply→done'.padStart(12)}`)
  for (const manuscript of manuscripts) {
    const figures = await measure(app, manuscript)
    for (const [kind, rows] of Object.entries(figures)) {
      const hand = median(rows.byHand)
      const done = median(rows.done)
      const pageOne = median(rows.pageOne)
      const gap = median(rows.pageOne.map((value, i) => value - rows.done[i]))
      const inPage = median(rows.done.map((value, i) => value - rows.reply[i]))
      console.log(
        `${`${manuscript.name}, ${kind}`.padEnd(34)}${ms(hand)} ${ms(done)}${ratio(done / hand)} ${ms(pageOne)}${ratio(pageOne / hand)}${ms(gap).padStart(13)}${ms(inPage).padStart(12)}`,
      )
    }
  }
  const first = firstCompile
  console.log(
    `first compile of the session (${first.name}): latexmk ${ms(first.hand).trim()}, done ${ms(first.done).trim()}, page 1 ${ms(first.pageOne).trim()} (${ratio(first.pageOne / first.hand).trim()})`,
  )
  console.log(`load average at end: ${loadavg().map((load) => load.toFixed(2)).join(' ')}`)
} finally {
  await end()
}
