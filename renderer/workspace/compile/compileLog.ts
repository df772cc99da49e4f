// Turns what a LaTeX build leaves behind (TeX's log, BibTeX's, the engine's own lines) into a short list of
// diagnostics the user can act on: a severity, a place when one is known, a count of repeats, and for
// bibliography trouble a better place to fix it. Only the final pass speaks (texLogPasses.ts), after the build's
// own notes, which come first.
import { finalPassLines } from "./texLogPasses"

export type CompileSeverity = "error" | "warning" | "info"

export type CompileIssue = {
  severity: CompileSeverity
  file: string | null
  line: number | null
  message: string
  count: number
  /** Where "Jump to source" goes instead of `file`. */
  jumpFile?: string
  jumpLine?: number
  detail?: string
}

export const COMPILE_ISSUES_MAX = 200
const GENERATED_ENDINGS = [".bbl", ".blg", ".toc", ".aux", ".out", ".lof", ".lot", ".nav"]
const DEFAULT_DATABASE = "references.bib"

const TOOL_WITH_PLACE = /^(error|warning):\s+(?:\.\/)?(\S[^:\n]*?):(\d+):\s*(.+)$/
const FILE_LINE_ERROR = /^(?:\.\/)?(\S[^:\n]*?\.(?:tex|bib|cls|sty|bbl|blg|toc|aux|out|lof|lot|nav)):(\d+):\s*(.+)$/
const LATEX_WARNING = /^(?:LaTeX(?:3|\s+Font)?\s+Warning|Package\s+\S+\s+Warning|Class\s+\S+\s+Warning):\s*(.+)$/
const BIBTEX_WARNING = /^Warning--(.+)$/
// Not the build's own files a first pass lacks ("No file main.toc."): a source file.
const MISSING_INCLUDE = /^No file \S.*\.tex\.$/
// Where BibTeX found what it warns about, on the line after the warning.
const BIBTEX_PLACE = /^--line (\d+) of file (.+)$/
const TEX_ERROR = /^!\s?(.+)$/
const LINE_MARKER = /^l\.(\d+)/
const TOOL_WITHOUT_PLACE = /^(error|warning):\s+(.+)$/
const INPUT_LINE = /on input line (\d+)/
const DATABASE_LINE = "Database file #"
const UNOPENABLE_DATABASE = "I couldn't open database file "
// BibTeX's errors: the place on the message's own line ("Repeated entry---line 4 of file refs.bib"), on the line
// after it ("I couldn't open style file house.bst" then "---line 3 of file main.aux"), or the file it was reading.
const BIBTEX_ERROR_AT = /^(.*\S)---line (\d+) of file (.+)$/
const BIBTEX_ERROR_PLACE = /^---line (\d+) of file (.+)$/
const BIBTEX_ERROR_WHILE = /^(.*\S)---while reading file (.+)$/
// The one BibTeX error that fails nothing: a bibliography nothing cites yet.
const NOTHING_CITED = "I found no \\citation commands"
const MISSING_ENTRY = "Warning--I didn't find a database entry for \""
// biber's words for the same, and for the database it read.
const BIBER_MISSING_ENTRY = /^WARN - I didn't find a database entry for '(.+)' \(section \d+\)$/
const BIBER_DATABASE = /^INFO - Found BibTeX data source '(.+)'$/
// How TeX says it gave up after an error it already reported: not an error of its own.
const FATAL_STOP = /^==> Fatal error occurred/
const EMERGENCY_STOP = "Emergency stop."
// The prefix of a warning's further lines: "(hyperref)", "(Font)".
const CONTINUED_BY = /^(?:Package|Class)\s+(\S+)\s+Warning:|^LaTeX\s+(Font)\s+Warning:/

// How far a warning's text written after its name is followed; a line that starts a message of its own ends it.
const WARNING_LINES_MAX = 12
const MESSAGE_START =
  /^(?:!|(?:\.\/)?\S[^:\s]*:\d+: |(?:LaTeX|Package|Class)\b[^:]*\b(?:Warning|Info|Error):|Warning--)/
const RULE = /^\s*[*=-]{8,}\s*$/
// What the build says of itself at the top of its log, under a failure's heading: a latexmkrc it did not run, a
// document that has not settled.
const BUILD_NOTE = /^Fenk(?: (warning|error))?: (.+)$/
const FAILURE_HEADING = /^LaTeX compile (?:failed|timed out)\.$/

const stripDotSlash = (path: string) => (path.startsWith("./") ? path.slice(2) : path)

/// Whether a message is about the bibliography (so its fix lies in the database, not a generated file).
export function concernsBibliography(message: string): boolean {
  const lower = message.toLowerCase()
  return lower.includes("bibliograph") || lower.includes("bibtex") || message.includes("missing \\item")
}

export function parseCompileLog(text: string): CompileIssue[] {
  const issues: CompileIssue[] = []
  const byIdentity = new Map<string, CompileIssue>()
  const missingKeys = new Set<string>()
  let fontSubstitutions = 0
  let database = DEFAULT_DATABASE
  let databaseUnread = false

  const add = (severity: CompileSeverity, file: string | null, line: number | null, rawMessage: string) => {
    const message = rawMessage.trim()
    if (!message) return
    const place = file === null ? null : stripDotSlash(file)
    const identity = [severity, place ?? "", line ?? "", message].join("|")
    const known = byIdentity.get(identity)
    if (known) return void (known.count += 1) // Counted even once the list is full.
    if (issues.length >= COMPILE_ISSUES_MAX) return
    const issue: CompileIssue = { severity, file: place, line, message, count: 1 }
    byIdentity.set(identity, issue)
    issues.push(issue)
  }

  const logLines = finalPassLines(text)
  const lines = logLines.map((line) => line.text)
  const stops = (message: string) =>
    FATAL_STOP.test(message) || (message === EMERGENCY_STOP && issues.some((issue) => issue.severity === "error"))
  for (let index = 0; index < lines.length; index++) {
    const line = lines[index]
    const reading = logLines[index].file
    const name = databaseName(line)
    if (name !== null && name.endsWith(".bib")) {
      database = stripDotSlash(name)
      if (!line.startsWith(UNOPENABLE_DATABASE)) continue
    }
    // An error of BibTeX's, placed in the database or style it read; a place in an .aux file says nothing to the
    // writer, who finds the \bibliography in the document.
    let match = BIBTEX_ERROR_PLACE.exec(lines[index + 1] ?? "")
    if (line.startsWith(UNOPENABLE_DATABASE) || (match && line.trim() && !line.startsWith("Warning--"))) {
      if (line.startsWith(UNOPENABLE_DATABASE)) databaseUnread = true
      if (match) index += 1
      const place = match && !/\.aux$/i.test(match[2]) ? match : null
      add("error", place ? place[2] : null, place ? Number(place[1]) : null, "BibTeX: " + line)
      continue
    }
    if ((match = BIBTEX_ERROR_AT.exec(line) ?? BIBTEX_ERROR_WHILE.exec(line))) {
      const [, message, first, second] = match
      const file = second ?? first
      const placed = second !== undefined && !/\.aux$/i.test(file)
      add(
        message === NOTHING_CITED ? "warning" : "error",
        placed ? file : null,
        placed ? Number(first) : null,
        "BibTeX: " + message,
      )
      continue
    }
    if (line.startsWith(MISSING_ENTRY) && line.endsWith('"') && line.length > MISSING_ENTRY.length) {
      missingKeys.add(line.slice(MISSING_ENTRY.length, -1))
      continue
    }
    if ((match = BIBER_MISSING_ENTRY.exec(line))) {
      missingKeys.add(match[1])
      continue
    }
    // An \include whose file is not there: TeX leaves the chapter out and says only this.
    if (MISSING_INCLUDE.test(line)) {
      add("warning", reading, null, line)
      continue
    }
    if ((match = TOOL_WITH_PLACE.exec(line))) {
      const [, severity, file, number, message] = match
      if (severity === "warning" && message.startsWith("Requested font ")) fontSubstitutions += 1
      else if (!(severity === "warning" && message.startsWith("-> ")))
        add(severity as CompileSeverity, file, Number(number), message)
      continue
    }
    if ((match = FILE_LINE_ERROR.exec(line))) {
      if (!stops(match[3].trim())) add("error", match[1], Number(match[2]), match[3])
      continue
    }
    if ((match = LATEX_WARNING.exec(line))) {
      let message = match[1]
      const continued = CONTINUED_BY.exec(line)
      const prefix = continued && `(${continued[1] ?? continued[2]})`
      while (prefix && index + 1 < lines.length && lines[index + 1].startsWith(prefix))
        message += " " + lines[++index].slice(prefix.length).trim()
      // A text written on lines of its own after the name (a package's ^^J), up to the blank line TeX ends
      // every warning with; rules of stars around it are decoration.
      if (!message.trim())
        for (let ahead = 0; ahead < WARNING_LINES_MAX && index + 1 < lines.length; ahead++) {
          const next = lines[index + 1]
          if (!next.trim() || MESSAGE_START.test(next)) break
          index += 1
          if (!RULE.test(next)) message += " " + next.trim()
        }
      const at = INPUT_LINE.exec(message)
      add("warning", reading, at ? Number(at[1]) : null, message)
      continue
    }
    if ((match = BIBTEX_WARNING.exec(line))) {
      // About an entry of the database: fixed there, at its line when BibTeX gives one.
      const place = BIBTEX_PLACE.exec(lines[index + 1] ?? "")
      if (place) index += 1
      add("warning", place ? place[2] : database, place ? Number(place[1]) : null, "BibTeX: " + match[1])
      continue
    }
    if ((match = TEX_ERROR.exec(line))) {
      let marker: number | null = null
      for (let ahead = index + 1; ahead <= index + 5 && ahead < lines.length; ahead++) {
        const found = LINE_MARKER.exec(lines[ahead])
        if (found) {
          marker = Number(found[1])
          break
        }
      }
      if (!stops(match[1].trim())) add("error", reading, marker, match[1])
      continue
    }
    if ((match = TOOL_WITHOUT_PLACE.exec(line)) && match[1] === "error" && !/^halted on/i.test(match[2]))
      add("error", null, null, match[2])
  }

  if (fontSubstitutions > 0)
    issues.push({
      severity: "info",
      file: null,
      line: null,
      message: `Font substitutions (${fontSubstitutions} requested)`,
      count: fontSubstitutions,
    })
  // With a database unread every key goes missing: the error says what to mend.
  if (missingKeys.size > 0 && !databaseUnread) addMissingBibEntries(issues, [...missingKeys], database)
  // Errors first, then warnings, then notes, each in the log's order: what stops the build is never under a long
  // list of what only warns. The build's own notes stay above them all.
  const rank = { error: 0, warning: 1, info: 2 }
  const notes = buildNotes(text)
  // A failed build never reads clean: when nothing above names why, the log says so.
  if (FAILURE_HEADING.test(firstLine(text)) && ![...notes, ...issues].some((issue) => issue.severity === "error"))
    notes.push({ severity: "error", file: null, line: null, message: UNEXPLAINED_FAILURE, count: 1 })
  return [...notes, ...issues.sort((a, b) => rank[a.severity] - rank[b.severity])]
}

export const UNEXPLAINED_FAILURE =
  "The build failed, and its log names no error: the raw compiler output below shows how far it got."

const firstLine = (text: string) => text.split(/\r?\n/, 1)[0] ?? ""

/// The build's notes about itself, from the top of the log.
function buildNotes(text: string): CompileIssue[] {
  const lines = text.split(/\r?\n/)
  const notes: CompileIssue[] = []
  for (let index = FAILURE_HEADING.test(lines[0] ?? "") ? 1 : 0; index < lines.length; index++) {
    const note = BUILD_NOTE.exec(lines[index])
    if (!note) break
    const severity = (note[1] as CompileSeverity | undefined) ?? "info"
    notes.push({ severity, file: null, line: null, message: note[2], count: 1 })
  }
  return notes
}

/// The database BibTeX names on a line, or null when the line names none.
function databaseName(line: string): string | null {
  if (line.startsWith(DATABASE_LINE)) {
    const colon = line.indexOf(":")
    return colon < 0 ? null : line.slice(colon + 1).trim()
  }
  if (line.startsWith(UNOPENABLE_DATABASE)) return line.slice(UNOPENABLE_DATABASE.length).trim()
  return BIBER_DATABASE.exec(line)?.[1] ?? null
}

/// Puts one issue for all unresolved citation keys first, and points an empty-bibliography error at the database.
function addMissingBibEntries(issues: CompileIssue[], keys: string[], database: string) {
  keys.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
  const shown = keys.slice(0, 5).join(", ") + (keys.length > 5 ? `, and ${keys.length - 5} more` : "")
  const emptyBibliography = issues.find((issue) => issue.file?.endsWith(".bbl") && concernsBibliography(issue.message))
  if (emptyBibliography) {
    emptyBibliography.jumpFile = database
    emptyBibliography.jumpLine = 1
    emptyBibliography.detail =
      "The generated bibliography is empty or incomplete because BibTeX could not resolve " +
      `${keys.length} citation key${keys.length === 1 ? "" : "s"}.`
  }
  // What TeX says of a missing key while it reads the generated bibliography (biblatex's "could not be found in
  // the database") is mended in the database too.
  for (const issue of issues)
    if (!issue.jumpFile && /\.bbl$/i.test(issue.file ?? "") && issue.message.split(/\s+/).some((word) => keys.includes(word))) {
      issue.jumpFile = database
      issue.jumpLine = 1
    }
  issues.unshift({
    severity: emptyBibliography ? "error" : "warning",
    file: database,
    line: 1,
    message: `Missing BibTeX entries: ${shown}.`,
    count: keys.length,
    jumpFile: database,
    jumpLine: 1,
    detail: `Add BibTeX entries for: ${keys.join(", ")}.`,
  })
}

export function countBySeverity(issues: readonly CompileIssue[]): Record<CompileSeverity, number> {
  const counts = { error: 0, warning: 0, info: 0 }
  for (const issue of issues) counts[issue.severity] += 1
  return counts
}

/// A path the log named, relative to the project `root`; null when it lies outside the project (still absolute
/// after the root is taken off: a file of the TeX installation).
export function projectRelative(root: string | null, path: string): string | null {
  const file = root && path.startsWith(root + "/") ? path.slice(root.length + 1) : path
  return file.startsWith("/") ? null : file
}

/// Where fixing an issue starts: generated files are never the place, their source is.
export function issueJumpTarget(
  issue: CompileIssue,
  compileTarget: string | null,
): { file: string; line: number } | null {
  if (issue.jumpFile) return { file: issue.jumpFile, line: issue.jumpLine ?? 1 }
  const file = issue.file ?? compileTarget
  if (!file) return null
  const lower = file.toLowerCase()
  if (GENERATED_ENDINGS.some((ending) => lower.endsWith(ending))) {
    if (lower.endsWith(".bbl") || lower.endsWith(".blg") || concernsBibliography(issue.message))
      return { file: DEFAULT_DATABASE, line: 1 }
    return compileTarget ? { file: compileTarget, line: 1 } : null
  }
  return { file, line: issue.line ?? 1 }
}
