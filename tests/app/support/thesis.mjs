// A thesis as writers lay one out: a main file that \include's its chapters, one chapter \input'ing a file of its
// own, a few pages each. The text is the GNU GPL 3 as Debian ships it, kept in its hard-wrapped lines, so every
// source line is a line of real prose and a word on a page names a line thousands of pixels down the manuscript.
import { readFileSync } from 'node:fs'

const LICENSE = '/usr/share/common-licenses/GPL-3'

const escape = (line) =>
  line.replace(/[\\{}$&#_%~^<>]/g, (c) => ({
    '\\': '\\textbackslash{}', '{': '\\{', '}': '\\}', '~': '\\textasciitilde{}', '^': '\\^{}',
    '<': '\\textless{}', '>': '\\textgreater{}',
  })[c] ?? `\\${c}`)

// A numbered term ("  4. Conveying Verbatim Copies.") becomes a section; everything else stays as written.
const SECTION = /^  (\d+)\. (.+)\.$/
const texOf = (lines) => lines.map((line) => {
  const section = SECTION.exec(line)
  return section ? `\\section{${escape(section[2])}}` : escape(line)
}).join('\n')

/// The thesis's files ({ relPath, content }) and what a test needs to know of them.
export function thesis() {
  const text = readFileSync(LICENSE, 'utf8').split('\n')
  const at = (pattern) => text.findIndex((line) => pattern.test(line))
  const term = (n) => at(new RegExp(`^  ${n}\\. `))
  const part = (from, to) => text.slice(from, to)
  const chapter = (title, lines) => `\\chapter{${title}}\n${texOf(lines)}\n`
  const files = [
    {
      relPath: 'main.tex',
      content: [
        '\\documentclass[11pt,a4paper]{report}',
        '\\title{Copyleft in Practice}',
        '\\author{A. Student}',
        '\\begin{document}',
        '\\maketitle',
        '\\tableofcontents',
        '\\include{chapters/introduction}',
        '\\include{chapters/definitions}',
        '\\include{chapters/conveying}',
        '\\include{chapters/termination}',
        '\\include{chapters/warranty}',
        '\\appendix',
        '\\include{chapters/applying}',
        '\\end{document}',
        '',
      ].join('\n'),
    },
    { relPath: 'chapters/introduction.tex', content: chapter('Introduction', part(at(/^\s+Preamble$/) + 1, at(/TERMS AND CONDITIONS/))) },
    { relPath: 'chapters/definitions.tex', content: chapter('Definitions', part(term(0), term(4))) },
    // Sections 5 to 7 come from a file of the chapter's own.
    { relPath: 'chapters/conveying.tex', content: chapter('Conveying', part(term(4), term(5))) + '\\input{chapters/conveying/forms}\n' },
    { relPath: 'chapters/conveying/forms.tex', content: texOf(part(term(5), term(8))) + '\n' },
    // A reference to a section never labelled: the build warns about it at this line, as drafts do.
    {
      relPath: 'chapters/termination.tex',
      content: chapter('Termination and Patents', part(term(8), term(12))) + 'Remedies are the subject of Section~\\ref{sec:remedies}.\n',
    },
    { relPath: 'chapters/warranty.tex', content: chapter('Freedom and Warranty', part(term(12), at(/END OF TERMS AND CONDITIONS/))) },
    { relPath: 'chapters/applying.tex', content: chapter('Applying the Terms', part(at(/How to Apply These Terms/) + 1, text.length)) },
  ]
  return files
}

/// The file's line `line` (1-based).
export const lineOf = (files, relPath, line) => files.find((file) => file.relPath === relPath).content.split('\n')[line - 1]
