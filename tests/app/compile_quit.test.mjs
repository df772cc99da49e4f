// A LaTeX build runs in a session of its own, so nothing of the app's ends it by itself: quitting during a long
// build ends every TeX process of it, so does an app that crashes, and a build an app killed outright left running
// is ended when the document is compiled next. The document loops for ever, and in batch mode, so a TeX left behind writes nothing into the
// pipes of the app that went away (which would end it) and still runs at the end of the test.
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { appProcesses } from './run.mjs'
import { openProject, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const COMPILE_TIMEOUT_MS = 120000
const LOOPING = '\\batchmode\n\\documentclass{article}\n\\begin{document}\nAround \\def\\again{\\again}\\again\n\\end{document}\n'
const MENDED = '\\documentclass{article}\n\\begin{document}\nQuokkas rest.\n\\end{document}\n'

const shown = '.keep-alive:not([hidden])'
const compileButton = `[...document.querySelectorAll('.compile-toolbar button')].find((b) => /^Compil/.test(b.textContent.trim()))`
const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

// The TeX processes of this run, found by its HOME, which they inherit from the app.
function texProcesses(home) {
  const found = []
  for (const pid of readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim()
      if (!['pdflatex', 'latexmk', 'perl', 'biber', 'bibtex'].includes(name)) continue
      if (readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) found.push({ pid, name })
    } catch {
      // Gone, or not ours to read.
    }
  }
  return found
}

async function waitUntil(check, what, timeoutMs = 60000) {
  for (const deadline = Date.now() + timeoutMs; !check(); await sleep(100))
    assert.ok(Date.now() < deadline, `${what} within ${timeoutMs / 1000} s`)
}

function killTexProcesses(home) {
  for (const { pid } of texProcesses(home)) {
    try {
      process.kill(pid, 'SIGKILL')
    } catch {
      // Already gone.
    }
  }
}

async function startLoopingBuild(app, name) {
  const root = await seedProject(app, [{ relPath: 'main.tex', content: LOOPING }], name)
  await openProject(app, root)
  await app.waitFor(`document.querySelector('${shown} .cm-content[aria-label="Edit main.tex"]') && ${compileButton}?.textContent.trim() === 'Compile'`, {
    what: 'the looping document open with its Compile button',
  })
  await app.execute(`${compileButton}.click()`)
  await waitUntil(() => texProcesses(app.env.HOME).some(({ name }) => name === 'pdflatex'), 'TeX running the build')
  // Past its banner, in the document's silent loop, once it has opened its log.
  const folder = createHash('sha256').update(`${root}\0main.tex`).digest('hex').slice(0, 16)
  await waitUntil(() => existsSync(join(app.dataFolder, 'latex-builds', folder, 'main.log')), 'the build writing its log')
  return root
}

// Each test ends every TeX process of the run, its build's too when it failed before its own check: a later test
// would count them.
export const tests = [
  {
    name: 'quitting during a long build leaves no TeX process of it running',
    async run(app) {
      try {
        await startLoopingBuild(app, 'Looping On Quit')
        const running = texProcesses(app.env.HOME)
        assert.ok(await app.quit(), 'the app did not quit')
        await waitUntil(() => texProcesses(app.env.HOME).length === 0, `no TeX process left of ${JSON.stringify(running)}`, 30000)
      } finally {
        killTexProcesses(app.env.HOME)
        await app.relaunch()
      }
    },
  },
  {
    name: 'an app that crashes during a long build takes every TeX process of it along',
    async run(app) {
      try {
        await startLoopingBuild(app, 'Looping On Crash')
        const running = texProcesses(app.env.HOME)
        const [pid] = appProcesses(app.env.HOME)
        process.kill(pid, 'SIGABRT') // as an uncaught exception or a failed check ends it
        await waitUntil(() => appProcesses(app.env.HOME).length === 0, 'the app gone')
        await waitUntil(() => texProcesses(app.env.HOME).length === 0, `no TeX process left of ${JSON.stringify(running)}`, 30000)
      } finally {
        killTexProcesses(app.env.HOME)
        await app.relaunch()
      }
    },
  },
  {
    name: 'a build an app killed outright left running is ended when the document compiles next',
    async run(app) {
      try {
        const name = 'Looping When Killed'
        const root = await startLoopingBuild(app, name)
        const [pid] = appProcesses(app.env.HOME)
        process.kill(pid, 'SIGKILL')
        await waitUntil(() => appProcesses(app.env.HOME).length === 0, 'the app gone')
        const left = texProcesses(app.env.HOME)
        assert.ok(left.some(({ name }) => name === 'pdflatex'), 'the build outlived the killed app, as it does')

        await app.relaunch()
        writeFileSync(join(root, 'main.tex'), MENDED)
        await openProject(app, root)
        await app.waitFor(`${compileButton}?.textContent.trim() === 'Compile' && !${compileButton}.disabled`, { what: 'the Compile button' })
        await app.execute(`${compileButton}.click()`)
        const pdfPage = `document.querySelector('${shown} [aria-label="Compiled PDF"] [data-testid="pdf-page-1"]')`
        await app.waitFor(`${pdfPage}?.textContent.includes('Quokkas rest.')`, { what: 'the mended document built', timeoutMs: COMPILE_TIMEOUT_MS })
        const still = texProcesses(app.env.HOME).filter(({ pid }) => left.some((process) => process.pid === pid))
        assert.deepEqual(still, [], 'the build the killed app left running')
      } finally {
        killTexProcesses(app.env.HOME)
      }
    },
  },
]
