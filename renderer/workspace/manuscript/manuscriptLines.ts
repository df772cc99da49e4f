// The lines of a LaTeX file that shape the manuscript: includes (\input, \include, \subfile), headings with the
// titles a PDF's outline shows for them, the turns to front matter, main matter, back matter and appendix, what
// decides the headings' numbers and titles (the class, secnumdepth and tocdepth, the macros defined), the
// bibliography named, and where an include's target lies in the project. Examples in verbatim count for nothing.
import { newFilePath, pathDirName } from "../../assistant/manuscriptPaths"
import { argumentAt, headingTitle, outlineLabel } from "./headingTitles"

export type HeadingKind = "part" | "chapter" | "section" | "subsection" | "subsubsection"

/// Where the document is: a book's front and back matter leave their chapters unnumbered, the appendix letters them.
export type Matter = "front" | "main" | "back" | "appendix"

export type OutlineEntry =
  | {
      kind: "heading"
      /** The title as written (its short form when it has one), for expanding the document's own macros. */
      title: string
      /** The title as the outline shows it without the document's macros. */
      label: string
      depth: number
      line: number
      heading: HeadingKind
      numbered: boolean
    }
  | { kind: "include"; target: string; line: number }
  | { kind: "matter"; matter: Matter; line: number }
  | { kind: "class"; name: string; line: number }
  /** \setcounter{secnumdepth}{2}, memoir's \setsecnumdepth{subsection}: `value` as written, a number or a level. */
  | { kind: "depth"; counter: "secnumdepth" | "tocdepth"; value: string; line: number }
  /** A macro the document defines: its text when it takes no argument, else null (it is not expanded). */
  | { kind: "macro"; name: string; body: string | null; provided: boolean; line: number }

const INCLUDE_LINE = /^\s*\\(?:input|include|subfile)\s*\{([^}]*)\}/
// A heading command, starred or not, then its optional short title or its title; KOMA-Script's \addchap and
// kin are the unnumbered headings that still go into the contents.
const HEADING_START = /^\s*\\(?:(part|chapter|section|subsection|subsubsection)(\*?)|add(part|chap|sec))\s*(?=[[{])/
const MATTER_LINE = /^\s*\\(?:(frontmatter|mainmatter|backmatter|appendix)(?![A-Za-z])|begin\{appendices\})/
// Environments whose text TeX prints as it stands or skips (listings, code, verbatim, comment blocks): a command
// in them is an example.
const VERBATIM_BEGIN = /\\begin\s*\{([A-Za-z]*(?:verbatim|Verbatim|lst|listing|minted|code|comment)[A-Za-z]*\*?)\}/y
// \verb|…| and \verb*|…|, delimited by any character but a letter, a blank or the star.
const INLINE_VERBATIM = /\\verb\*?([^A-Za-z\s*])/y
const DOCUMENT_CLASS = /^\s*\\documentclass\s*(?:\[[^\]]*\]\s*)?\{\s*([^}\s]+)\s*\}/
const DEPTH_SETTING = /\\(?:setcounter\s*\{\s*(secnumdepth|tocdepth)\s*\}|set(secnumdepth))\s*\{\s*([^}]*?)\s*\}/g
// \newcommand{\name}{…}, \newcommand*\name[0]{…}, \DeclareRobustCommand…: a name, maybe an argument count and a
// default for the first argument, then the text.
const COMMAND_DEFINITION =
  /\\(newcommand|renewcommand|providecommand|DeclareRobustCommand)\s*\*?\s*(?:\{\s*\\([A-Za-z@]+)\s*\}|\\([A-Za-z@]+))\s*(?:\[\s*(\d+)\s*\])?\s*(\[)?/g
// \def\name{…} and its global and expanding kin; anything between the name and the brace is a parameter text.
const TEX_DEFINITION = /\\[gex]?def\s*\\([A-Za-z@]+)([^{]*)\{/g
const ADDED: Record<string, HeadingKind> = { part: "part", chap: "chapter", sec: "section" }
// Parts and chapters (books, reports, theses) sit above the sections; an outline without them starts at 0.
const DEPTHS: Record<HeadingKind, number> = { part: -2, chapter: -1, section: 0, subsection: 1, subsubsection: 2 }

/// The raw text between an include line's braces (untrimmed, possibly empty), or null for another line.
export function includeTargetOf(line: string): string | null {
  const match = INCLUDE_LINE.exec(line)
  return match ? match[1] : null
}

// The same texts are read again on every change of any file of a manuscript (the outline, the view's headings):
// the entries of recent texts are kept. The cache is emptied whole when full.
const PARSED_TEXTS_KEPT = 512
const parsed = new Map<string, readonly OutlineEntry[]>()

/// The include, heading and matter lines of a text, in order. The answer is shared: callers must not change it.
export function parseOutlineEntries(text: string): readonly OutlineEntry[] {
  let entries = parsed.get(text)
  if (entries) return entries
  if (parsed.size >= PARSED_TEXTS_KEPT) parsed.clear()
  entries = readOutlineEntries(text)
  parsed.set(text, entries)
  return entries
}

/// Calls `visit` with each line of `text` as TeX reads it for commands, with its 0-based index and the offset of its
/// start in `text`: comments are cut off, and what lies inside a verbatim-like environment or a \verb is blanked
/// out, so that a command shown there as an example counts for nothing. A line keeps its columns.
function forEachCommandLine(text: string, visit: (line: string, index: number, start: number) => void) {
  let verbatimEnd: string | null = null
  let start = 0
  text.split("\n").forEach((raw, index) => {
    const lineStart = start
    start += raw.length + 1
    if (verbatimEnd === null && !/[%]|\\begin|\\verb/.test(raw)) return visit(raw, index, lineStart)
    let line = ""
    let i = 0
    while (i < raw.length) {
      if (verbatimEnd !== null) {
        const end = raw.indexOf(verbatimEnd, i)
        const stop = end < 0 ? raw.length : end + verbatimEnd.length
        line += " ".repeat(stop - i)
        i = stop
        if (end >= 0) verbatimEnd = null
        continue
      }
      const c = raw[i]
      if (c === "%") break
      if (c !== "\\") {
        line += c
        i++
        continue
      }
      VERBATIM_BEGIN.lastIndex = i
      const environment = VERBATIM_BEGIN.exec(raw)
      if (environment) {
        verbatimEnd = `\\end{${environment[1]}}`
        line += " ".repeat(environment[0].length)
        i += environment[0].length
        continue
      }
      INLINE_VERBATIM.lastIndex = i
      const inline = INLINE_VERBATIM.exec(raw)
      if (inline) {
        const close = raw.indexOf(inline[1], i + inline[0].length)
        const stop = close < 0 ? raw.length : close + 1
        line += " ".repeat(stop - i)
        i = stop
        continue
      }
      // A control symbol (\%, \\) or the start of a control word.
      line += raw.slice(i, i + 2)
      i += 2
    }
    visit(line, index, lineStart)
  })
}

function readOutlineEntries(text: string): OutlineEntry[] {
  const entries: OutlineEntry[] = []
  forEachCommandLine(text, (line, index, start) => {
    const lineNumber = index + 1
    const documentClass = DOCUMENT_CLASS.exec(line)
    if (documentClass) entries.push({ kind: "class", name: documentClass[1], line: lineNumber })
    if (line.includes("depth")) {
      for (const setting of line.matchAll(DEPTH_SETTING)) {
        const counter = (setting[1] ?? setting[2]) as "secnumdepth" | "tocdepth"
        entries.push({ kind: "depth", counter, value: setting[3], line: lineNumber })
      }
    }
    if (line.includes("command") || line.includes("def"))
      entries.push(...macroDefinitions(text, line, start, lineNumber))
    const target = includeTargetOf(line)?.trim()
    if (target) return void entries.push({ kind: "include", target, line: lineNumber })
    const matter = MATTER_LINE.exec(line)
    if (matter) {
      const name = matter[1] ?? "appendix"
      return void entries.push({ kind: "matter", matter: name.replace("matter", "") as Matter, line: lineNumber })
    }
    const heading = HEADING_START.exec(line)
    if (!heading) return
    const kind = heading[1] ? (heading[1] as HeadingKind) : ADDED[heading[3]]
    const title = headingTitle(text, start + heading[0].length)
    const label = title === null ? "" : outlineLabel(title)
    if (label)
      entries.push({
        kind: "heading",
        title: title!,
        label,
        depth: DEPTHS[kind],
        line: lineNumber,
        heading: kind,
        numbered: !!heading[1] && heading[2] !== "*",
      })
  })
  return entries
}

/// The macros a line of `text` (starting at `start`) defines; their texts may run over the following lines.
function macroDefinitions(text: string, line: string, start: number, lineNumber: number): OutlineEntry[] {
  const found: { at: number; entry: OutlineEntry }[] = []
  const bodyAt = (open: number) => (text[open] === "{" ? (argumentAt(text, open)?.text ?? null) : null)
  for (const definition of line.matchAll(COMMAND_DEFINITION)) {
    const name = definition[2] ?? definition[3]
    const takesArguments = Number(definition[4] ?? 0) > 0 || definition[5] !== undefined
    const open = start + definition.index + definition[0].length
    const body = takesArguments ? null : bodyAt(open)
    const provided = definition[1] === "providecommand"
    found.push({ at: definition.index, entry: { kind: "macro", name, body, provided, line: lineNumber } })
  }
  for (const definition of line.matchAll(TEX_DEFINITION)) {
    const open = start + definition.index + definition[0].length - 1
    const body = definition[2].trim() === "" ? bodyAt(open) : null
    found.push({
      at: definition.index,
      entry: { kind: "macro", name: definition[1], body, provided: false, line: lineNumber },
    })
  }
  return found.sort((a, b) => a.at - b.at).map(({ entry }) => entry)
}

/// The bibliography file a document reads: a project path, or, for one outside the project, the name it is given.
export type NamedBibliography = { path: string } | { outside: string }

// \bibliography{a,b} (BibTeX, names without ".bib") and biblatex's \addbibresource[…]{a.bib}.
const BIBLIOGRAPHY_COMMAND = /\\(bibliography|addbibresource|addglobalbib)\s*(?:\[[^\]]*\])?\s*\{([^}]*)\}/g

/// The first bibliography the manuscript's text names, as TeX reads it (an example in a verbatim-like environment
/// or a comment names none); null when it names none it can keep (none at all, or one made by a macro). Names are
/// read from the main file's folder, as TeX reads them.
export function namedBibliography(text: string, mainPath: string): NamedBibliography | null {
  let named: NamedBibliography | null = null
  forEachCommandLine(text, (line) => {
    if (named || !line.includes("bib")) return
    for (const command of line.matchAll(BIBLIOGRAPHY_COMMAND)) {
      const first = command[1] === "bibliography" ? command[2].split(",")[0].trim() : command[2].trim()
      if (first === "" || first.includes("\\")) continue
      const name = /\.bib$/i.test(first) ? first : command[1] === "bibliography" ? first + ".bib" : null
      if (name === null) continue
      const path = resolveIncludeTarget(mainPath, name)
      named = path === null ? { outside: name } : { path }
      return
    }
  })
  return named
}

/// The project path an include names, with ".tex" added when the target has no extension. TeX reads every
/// include, however deeply nested, from the folder it runs in, the main file's: `mainPath` is that file.
/// Null for a target that is absolute or climbs above the project's root: those would pull files from outside
/// the manuscript into the view and into the assistant's prompts.
export function resolveIncludeTarget(mainPath: string, target: string): string | null {
  const name = target.trim()
  if (name === "" || /^([/\\~]|[A-Za-z]:)/.test(name)) return null
  const parts: string[] = []
  for (const part of newFilePath(pathDirName(mainPath), name).split(/[/\\]/)) {
    if (part === "" || part === ".") continue
    if (part !== "..") parts.push(part)
    else if (parts.pop() === undefined) return null
  }
  return parts.length > 0 ? parts.join("/") : null
}
