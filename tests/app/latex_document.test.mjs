// A conference paper as researchers write them (tests/app/fixtures/ieee-paper: IEEEtran, biblatex with biber and
// a .bib file, siunitx, a TikZ figure, a chapter in a sub-folder pulled in by \input) compiled through the real
// window with the installed TeX Live, then compiled again after an edit to the chapter.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, relative } from 'node:path'
import { fileURLToPath } from 'node:url'
import { gunzipSync } from 'node:zlib'

const fixture = join(dirname(fileURLToPath(import.meta.url)), 'fixtures/ieee-paper')
// A cold compile runs pdflatex four times and biber once; a loaded machine needs its time.
const COMPILE_TIMEOUT_MS = 180000

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

let root // Shared by the steps below, in order.
let firstMs

async function call(app, command, args, options) {
  const answer = await app.invoke(command, args, options)
  assert.ok(answer.ok, `${command}: ${answer.error}`)
  return answer.value
}

async function compile(app) {
  const start = performance.now()
  const compiled = await call(app, 'latex_compile', { root, mainTexPath: 'main.tex' }, { timeoutMs: COMPILE_TIMEOUT_MS })
  const ms = performance.now() - start
  // The build's own passes: latexmk would only have run pdflatex and biber.
  assert.equal(compiled.compiler, 'pdflatex')
  // The project files the build read, the chapter and the database biber read included: saving any rebuilds.
  assert.deepEqual(compiled.dependencies, ['chapters/method.tex', 'main.tex', 'references.bib'])
  const pdf = Buffer.from(compiled.pdf)
  assert.equal(pdf.subarray(0, 5).toString(), '%PDF-')
  assert.ok(readFileSync(compiled.pdfPath).equals(pdf), `${compiled.pdfPath} differs from the PDF answered`)
  return { compiled, ms }
}

const passes = (log, banner) => [...log.matchAll(banner)].length
const pageCount = (pdfPath) => Number(/^Pages:\s+(\d+)$/m.exec(execFileSync('pdfinfo', [pdfPath]).toString())?.[1])
// pdftotext joins the two columns' lines; spaces are made single so phrases match across line ends.
const pdfText = (pdfPath) => execFileSync('pdftotext', ['-enc', 'UTF-8', pdfPath, '-']).toString().replace(/\s+/g, ' ')

export const tests = [
  {
    name: 'a paper with a publisher class, biblatex and biber, siunitx, TikZ and a chapter in a sub-folder compiles',
    async run(app) {
      root = (await call(app, 'project_create', { name: 'Quokka Smiles' })).root
      const files = readdirSync(fixture, { recursive: true, withFileTypes: true })
        .filter((entry) => entry.isFile())
        .map((entry) => relative(fixture, join(entry.parentPath ?? entry.path, entry.name)))
        .sort()
      assert.deepEqual(files, ['chapters/method.tex', 'main.tex', 'references.bib'])
      const seeded = files.map((relPath) => ({ relPath, content: readFileSync(join(fixture, relPath), 'utf8') }))
      assert.deepEqual((await call(app, 'project_seed_files', { root, files: seeded })).sort(), files)

      const { compiled, ms } = await compile(app)
      firstMs = ms
      assert.equal(pageCount(compiled.pdfPath), 2)
      const text = pdfText(compiled.pdfPath)
      for (const expected of [
        'Measuring Quokka Smiles at Scale', // IEEEtran title block
        'Section II describes our method and Fig. 1 the setup', // references resolved across the \input
        '25 Hz', '0.42(5) s', // siunitx
        'smiles', 'time', // the TikZ figure's labels
        '[1] J. Müller and A. Example, “Counting smiles of small marsupials by hand,”', // biber read the .bib as UTF-8
      ]) assert.ok(text.includes(expected), `"${expected}" is not in the PDF: ${text}`)
      assert.doesNotMatch(text, /\?\?/, 'an unresolved reference')

      // Nothing changed: the same PDF at once, nothing run.
      const again = await compile(app)
      assert.ok(Buffer.from(again.compiled.pdf).equals(Buffer.from(compiled.pdf)))
      assert.equal(again.compiled.log, compiled.log)

      const synctex = await call(app, 'project_read_synctex', { root, relPath: 'main.tex' })
      const sync = gunzipSync(Buffer.from(synctex.gzBase64, 'base64')).toString()
      assert.match(sync, /^SyncTeX Version:/)
      // Positions in the chapter lead back to its own file.
      assert.match(sync, /^Input:\d+:.*\/chapters\/method\.tex$/m)
    },
  },
  {
    name: 'an edit to the chapter compiles again and shows in the PDF',
    async run(app) {
      const chapter = await call(app, 'project_read', { root, relPath: 'chapters/method.tex' })
      const edited = chapter.replace('over one morning', 'over one rainy morning')
      assert.notEqual(edited, chapter)
      await call(app, 'project_write', { root, relPath: 'chapters/method.tex', content: edited })

      const { compiled, ms } = await compile(app)
      console.log(`     first compile ${Math.round(firstMs)} ms, after an edit ${Math.round(ms)} ms`)
      assert.equal(pageCount(compiled.pdfPath), 2)
      assert.ok(pdfText(compiled.pdfPath).includes('Smiles per minute over one rainy morning'))
      // Words only: TeX again (twice, as latexmk does here: the longer line moves what the .aux holds), and biber
      // left alone.
      assert.ok(passes(compiled.log, /^This is pdfTeX/gm) <= 2, compiled.log)
      assert.equal(passes(compiled.log, /INFO - This is Biber/g), 0, compiled.log)
    },
  },
]
