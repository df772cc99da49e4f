// What a build's text says of its final state. The shell hands back the console output of every run of the
// compiler (pdflatex twice; latexmk's TeX, BibTeX and biber runs), and on a failure the build folder's log files
// behind it. Only the last TeX run and the last bibliography run count: an earlier pass's warnings are gone once
// a later pass resolves them, and a log file repeats the run it records. Each line of a TeX run comes back whole,
// as TeX wrote it before wrapping it at 79 columns, with the file TeX was reading when it wrote the line.

type LogLine = { text: string; file: string | null }

type RunKind = "tex" | "bibliography" | "other"
type Run = { kind: RunKind; lines: string[] }

const MAX_PRINT_LINE = 79 // TeX Live's max_print_line: TeX breaks longer lines after this many bytes.
// How long an error's context and help, whose parentheses are the document's own text, may run before the file
// nesting is followed again, for one that ends without its blank line.
const QUIET_BLOCK_MAX_LINES = 30

const EXCERPT_HEADER = /^===== (.+) =====$/
const BIBLIOGRAPHY_BANNER = /^(?:This is \S*BibTeX\b|INFO - This is Biber\b)/
const TEX_BANNER = /^This is [\w-]*TeX, Version/
const QUIET_BLOCK_START = /^(?:!|(?:\.\/)?\S[^:]*:\d+: )/
// A bad line's warning, followed by one line that shows the line's text; the file TeX reads may close right after.
const BAD_LINE = /^(?:(?:Over|Under)full|Loose|Tight) \\hbox .* (?:in paragraph|in alignment|detected) at lines? /
// A package's message and its further lines, "(hyperref)   …": the document's words, never a file TeX opens.
const MESSAGE_LINE = /^(?:(?:LaTeX|Package|Class)\b[^:]*\b(?:Warning|Info):|\([\w@.-]+\)\s)/
// A line that begins a message of its own: an error with or without its place, a warning, a bad box.
const MESSAGE_START =
  /^(?:!|(?:\.\/)?\S[^:]*:\d+: |(?:LaTeX|Package|Class)\b[^:]*\b(?:Warning|Info|Error):|(?:Over|Under)full \\hbox|Warning--)/

const kindOfBanner = (line: string): RunKind | null =>
  BIBLIOGRAPHY_BANNER.test(line) ? "bibliography" : TEX_BANNER.test(line) ? "tex" : null

const kindOfExcerpt = (name: string): RunKind =>
  /\.log$/i.test(name) ? "tex" : /\.blg$/i.test(name) ? "bibliography" : "other"

export function finalPassLines(text: string): LogLine[] {
  const lines = text.split(/\r?\n/)
  const console: Run[] = [{ kind: "other", lines: [] }]
  const excerpts: Run[] = []
  for (let index = 0; index < lines.length; index++) {
    const line = lines[index]
    const header = EXCERPT_HEADER.exec(line)
    // A file the shell appended after the console output: "\n\n===== main.log =====\n".
    if (header && index > 0 && lines[index - 1] === "") {
      excerpts.push({ kind: kindOfExcerpt(header[1]), lines: [] })
      continue
    }
    const banner = excerpts.length === 0 ? kindOfBanner(line) : null
    if (banner) console.push({ kind: banner, lines: [] })
    ;(excerpts.at(-1) ?? console.at(-1)!).lines.push(line)
  }

  const [leading, ...runs] = console
  const kept: Run[] = []
  // Before the first TeX run is the compiler's own talk (tectonic has no banners), or a pass cut short.
  if (!runs.some((run) => run.kind === "tex")) kept.push(leading)
  for (const run of runs) {
    const last = runs.findLast((other) => other.kind === run.kind) === run
    if (last && !excerpts.some((excerpt) => excerpt.kind === run.kind)) kept.push(run)
  }
  kept.push(...excerpts)
  return kept.flatMap((run) =>
    run.kind === "tex" ? withFiles(unwrapped(run.lines)) : run.lines.map((line) => ({ text: line, file: null })),
  )
}

function utf8Length(line: string): number {
  let length = 0
  for (let i = 0; i < line.length; i++) {
    const code = line.charCodeAt(i)
    length += code < 0x80 ? 1 : code < 0x800 ? 2 : code >= 0xd800 && code < 0xe000 ? 2 : 3
  }
  return length
}

/// Lines as TeX meant them. Each piece of a line TeX broke is exactly 79 bytes long. A line that happened to end
/// there is followed by an empty line instead, and a line that starts a message of its own ("./main.tex:61: …",
/// "! …", "LaTeX Warning: …") is never a piece of the one before.
function unwrapped(lines: readonly string[]): string[] {
  const joined: string[] = []
  for (let index = 0; index < lines.length; index++) {
    let line = lines[index]
    let piece = line
    while (utf8Length(piece) === MAX_PRINT_LINE && index + 1 < lines.length) {
      const next = lines[index + 1]
      if (next === "" || MESSAGE_START.test(next)) break
      line += piece = lines[++index]
    }
    joined.push(line)
  }
  return joined
}

/// The name of a file TeX opens at `at`, just after a "(": "./intro.tex", "./my chapter/one two.tex" (TeX prints
/// blanks as they are: the name runs to the first extension that a blank, a ")" or the line's end follows), or
/// a quoted name.
function fileNameAt(line: string, at: number): { name: string; length: number } | null {
  if (line[at] === '"') {
    const end = line.indexOf('"', at + 1)
    return end < 0 ? null : { name: line.slice(at + 1, end), length: end - at + 1 }
  }
  const rest = line.slice(at)
  const name = /^[^()"[\]{}]*?\.[A-Za-z][A-Za-z0-9]*(?=[\s)]|$)/.exec(rest)?.[0] ?? /^[^\s()"[\]{}]+/.exec(rest)?.[0]
  if (!name) return null
  const looksLikeFile = /^(?:\.{1,2}\/|\/|[A-Za-z]:[\\/])/.test(name) || /\.[A-Za-z][A-Za-z0-9]*$/.test(name)
  return looksLikeFile ? { name, length: name.length } : null
}

/// Follows TeX's "(file … )" nesting through a run and gives each line the file being read when it was written.
function withFiles(lines: readonly string[]): LogLine[] {
  const open: (string | null)[] = [] // null for a parenthesis that opened no file
  const current = () => {
    const file = open.findLast((entry) => entry !== null) ?? null
    return file?.startsWith("./") ? file.slice(2) : file
  }
  let quietLines = 0
  return lines.map((text) => {
    const line = { text, file: current() }
    if (quietLines > 0) {
      quietLines = text.trim() === "" ? 0 : quietLines - 1
      return line
    }
    if (QUIET_BLOCK_START.test(text)) {
      quietLines = QUIET_BLOCK_MAX_LINES
      return line
    }
    if (BAD_LINE.test(text)) {
      quietLines = 1
      return line
    }
    if (MESSAGE_LINE.test(text)) return line
    for (let at = 0; at < text.length; at++) {
      if (text[at] === ")") open.pop()
      if (text[at] !== "(") continue
      const file = fileNameAt(text, at + 1)
      open.push(file?.name ?? null)
      if (file) at += file.length
    }
    return line
  })
}
