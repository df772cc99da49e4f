// A thesis's outline in the real window against the outline of the PDF that pdfLaTeX and hyperref build from it
// through the app's Compile: the report numbers down to subsections until a chapter sets secnumdepth deeper, a
// tocdepth set for a stretch leaves its subsections out, and titles keep the thesis's own macros and a Greek letter.
import assert from 'node:assert/strict'
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { openProject, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const COMPILE_TIMEOUT_MS = 180000
const shown = '.keep-alive:not([hidden])'

const THESIS = [
  {
    relPath: 'main.tex',
    content: [
      '\\documentclass[11pt]{report}',
      '\\usepackage[T1]{fontenc}',
      // Numbers in the PDF's outline, and Greek letters spelled there as on the page.
      '\\usepackage[bookmarksnumbered,psdextra]{hyperref}',
      '\\input{preamble/macros}',
      '\\setcounter{tocdepth}{3}',
      '\\begin{document}',
      '\\tableofcontents',
      '\\include{chapters/consensus}',
      '\\include{chapters/proofs}',
      '\\end{document}',
      '',
    ].join('\n'),
  },
  { relPath: 'preamble/macros.tex', content: '\\newcommand{\\name}{Raft}\n\\newcommand\\sys{Paxos}\n\\def\\tool{Coq}\n' },
  {
    relPath: 'chapters/consensus.tex',
    content: [
      '\\chapter{Consensus}',
      '\\section{\\name{} basics}',
      'Servers agree on one log.',
      '\\subsection{\\emph{Leader} election}',
      '\\subsubsection{Terms}',
      '\\subsubsection{Timeouts}',
      '\\subsection{Log replication}',
      '\\section{Related work}',
      '\\subsubsection{Surveys}',
      '\\section{\\sys\\ and \\name}',
      '',
    ].join('\n'),
  },
  {
    relPath: 'chapters/proofs.tex',
    content: [
      '\\chapter{Proofs in \\tool}',
      '\\section{$\\alpha$-based approaches}',
      '\\setcounter{secnumdepth}{3}',
      '\\subsection{Invariants}',
      '\\subsubsection{Safety}',
      '\\setcounter{tocdepth}{1}',
      '\\subsection{Left out of the outline}',
      '\\setcounter{tocdepth}{3}',
      '\\subsection{Liveness}',
      '\\section{Discussion of \\textsc{TLA+}}',
      '',
    ].join('\n'),
  },
]

const buttonByText = (text) =>
  `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`
const pdfPage = `document.querySelector('${shown} [aria-label="Compiled PDF"] [data-testid="pdf-page-1"]')`
const outlineRows = `[...document.querySelectorAll('${shown} .outline__row .outline__jump')]
  .map((b) => [b.querySelector('.outline__number')?.textContent, b.querySelector('.outline__label')?.textContent].filter(Boolean).join(' '))`

/// A PDF string as hyperref writes it into the .out file: octal escapes, UTF-16 after a byte-order mark.
function pdfString(text) {
  const bytes = []
  for (let i = 0; i < text.length; i++) {
    const octal = text[i] === '\\' ? /^[0-7]{1,3}/.exec(text.slice(i + 1)) : null
    if (octal) {
      bytes.push(parseInt(octal[0], 8))
      i += octal[0].length
    } else bytes.push(text.charCodeAt(text[i] === '\\' ? ++i : i))
  }
  const unicode = bytes[0] === 0xfe && bytes[1] === 0xff
  return unicode ? Buffer.from(bytes.slice(2)).swap16().toString('utf16le') : Buffer.from(bytes).toString('latin1')
}

/// The titles of the PDF's outline, in order, from the build's .out file.
function pdfOutline(outFile) {
  return readFileSync(outFile, 'latin1')
    .split('\n')
    .map((line) => /^\\BOOKMARK \[-?\d+\]\[[^\]]*\]\{[^}]*\}\{(.*)\}\{[^}]*\}% \d+$/.exec(line))
    .filter(Boolean)
    .map((match) => pdfString(match[1]))
}

export const tests = [
  {
    name: "a thesis's outline numbers and titles its headings as the PDF's outline does",
    async run(app) {
      const root = await seedProject(app, THESIS, 'Consensus Thesis')
      await openProject(app, root)
      await app.waitFor(`${outlineRows}.includes('2.2 Discussion of TLA+')`, { what: 'the whole outline' })
      const rows = await app.execute(`return ${outlineRows}`)

      await app.waitFor(`!${buttonByText('Compile')}?.disabled`, { what: 'the compile button enabled' })
      await app.execute(`${buttonByText('Compile')}.click()`)
      await app.waitFor(`${pdfPage}?.querySelector('canvas')?.width > 0`, { what: 'the PDF', timeoutMs: COMPILE_TIMEOUT_MS })
      console.log(`     screenshot: ${await app.screenshot('thesis-outline')}`)
      const builds = join(app.dataFolder, 'latex-builds')
      const [folder] = readdirSync(builds)
      const pdf = pdfOutline(join(builds, folder, 'main.out'))
      assert.deepEqual(pdf, [
        '1 Consensus',
        '1.1 Raft basics',
        '1.1.1 Leader election',
        'Terms',
        'Timeouts',
        '1.1.2 Log replication',
        '1.2 Related work',
        'Surveys',
        '1.3 Paxos and Raft',
        '2 Proofs in Coq',
        '2.1 α-based approaches',
        '2.1.1 Invariants',
        '2.1.1.1 Safety',
        '2.1.3 Liveness',
        '2.2 Discussion of TLA+',
      ], 'the PDF is not built as this test expects')
      assert.deepEqual(rows, pdf)
    },
  },
]
