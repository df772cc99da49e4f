// The lines of a LaTeX file that shape the manuscript: includes (\input, \include, \subfile), headings with the
// titles a PDF's outline shows for them, the turns to front matter, main matter, back matter and appendix, and
// where an include's target lies in the project.
import { newFilePath, pathDirName } from "../../assistant/manuscriptPaths"

export type HeadingKind = "part" | "chapter" | "section" | "subsection" | "subsubsection"

/// Where the document is: a book's front and back matter leave their chapters unnumbered, the appendix letters them.
export type Matter = "front" | "main" | "back" | "appendix"

export type OutlineEntry =
  | { kind: "heading"; label: string; depth: number; line: number; heading: HeadingKind; numbered: boolean }
  | { kind: "include"; target: string; line: number }
  | { kind: "matter"; matter: Matter; line: number }

const INCLUDE_LINE = /^\s*\\(?:input|include|subfile)\s*\{([^}]*)\}/
// A heading command, starred or not, then its optional short title or its title; KOMA-Script's \addchap and
// kin are the unnumbered headings that still go into the contents.
const HEADING_START = /^\s*\\(?:(part|chapter|section|subsection|subsubsection)(\*?)|add(part|chap|sec))\s*(?=[[{])/
const MATTER_LINE = /^\s*\\(?:(frontmatter|mainmatter|backmatter|appendix)(?![A-Za-z])|begin\{appendices\})/
// Environments whose text TeX prints as it stands (listings, code, verbatim): a heading in them is an example.
const VERBATIM_BEGIN = /\\begin\{([A-Za-z]*(?:verbatim|Verbatim|lst|listing|minted|code|comment)[A-Za-z]*\*?)\}/
const ADDED: Record<string, HeadingKind> = { part: "part", chap: "chapter", sec: "section" }
// Parts and chapters (books, reports, theses) sit above the sections; an outline without them starts at 0.
const DEPTHS: Record<HeadingKind, number> = { part: -2, chapter: -1, section: 0, subsection: 1, subsubsection: 2 }
// A title longer than this, or one whose braces never close, is no heading.
const MAX_TITLE_CHARS = 2000

/// The raw text between an include line's braces (untrimmed, possibly empty), or null for another line.
export function includeTargetOf(line: string): string | null {
  const match = INCLUDE_LINE.exec(line)
  return match ? match[1] : null
}

/// The text of a bracketed or braced argument starting at `open` (which holds its opening character), and where it
/// ends; null when it does not close. Escaped characters and comments do not count.
function argumentAt(text: string, open: number): { text: string; end: number } | null {
  const closing = text[open] === "[" ? "]" : "}"
  let braces = 0
  const limit = Math.min(text.length, open + MAX_TITLE_CHARS)
  for (let i = open + 1; i < limit; i++) {
    const c = text[i]
    if (c === "\\") i++
    else if (c === "%") i = text.indexOf("\n", i) < 0 ? limit : text.indexOf("\n", i)
    else if (c === "{") braces++
    else if (c === "}" && braces > 0) braces--
    else if (c === closing && braces === 0) return { text: text.slice(open + 1, i), end: i + 1 }
  }
  return null
}

/// A heading's short title (what the contents and the PDF's outline list) or else its title, from `at` on, where
/// the arguments may run over several lines.
function headingTitle(text: string, at: number): string | null {
  const skip = (i: number) => {
    while (i < text.length && /\s/.test(text[i])) i++
    return i
  }
  let i = skip(at)
  let short: string | null = null
  if (text[i] === "[") {
    const optional = argumentAt(text, i)
    if (!optional) return null
    short = optional.text
    i = skip(optional.end)
  }
  if (text[i] !== "{") return null
  const title = argumentAt(text, i)
  if (!title) return null
  return short ?? title.text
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

function readOutlineEntries(text: string): OutlineEntry[] {
  const entries: OutlineEntry[] = []
  let offset = 0
  let verbatimEnd: string | null = null
  text.split("\n").forEach((line, index) => {
    const start = offset
    offset += line.length + 1
    if (verbatimEnd !== null) {
      if (line.includes(verbatimEnd)) verbatimEnd = null
      return
    }
    const verbatim = VERBATIM_BEGIN.exec(line)
    if (verbatim && !/^\s*%/.test(line) && !line.includes(`\\end{${verbatim[1]}}`)) {
      verbatimEnd = `\\end{${verbatim[1]}}`
      return
    }
    const target = includeTargetOf(line)?.trim()
    if (target) return void entries.push({ kind: "include", target, line: index + 1 })
    const matter = MATTER_LINE.exec(line)
    if (matter) {
      const name = matter[1] ?? "appendix"
      return void entries.push({ kind: "matter", matter: name.replace("matter", "") as Matter, line: index + 1 })
    }
    const heading = HEADING_START.exec(line)
    if (!heading) return
    const kind = heading[1] ? (heading[1] as HeadingKind) : ADDED[heading[3]]
    const title = headingTitle(text, start + heading[0].length)
    const label = title === null ? "" : outlineLabel(title)
    if (label)
      entries.push({
        kind: "heading",
        label,
        depth: DEPTHS[kind],
        line: index + 1,
        heading: kind,
        numbered: !!heading[1] && heading[2] !== "*",
      })
  })
  return entries
}

// Macros whose text the PDF's outline spells out; any other macro without an argument is left out, as it is there.
const SPELLED: Record<string, string> = {
  latex: "LaTeX",
  latexe: "LaTeX2e",
  tex: "TeX",
  bibtex: "BibTeX",
  komascript: "KOMA-Script",
  ldots: "…",
  dots: "…",
  textendash: "–",
  textemdash: "—",
  s: "§",
  ss: "ß",
}
// Macros whose argument the outline leaves out with them: marks and notes, not words of the title.
const DROPPED_WITH_ARGUMENT = new Set(["label", "index", "footnote", "cite", "ref", "pageref", "thanks"])

/// A title as a PDF's outline shows it: \texorpdfstring's second form, macros reduced to their words, TeX's quotes
/// and dashes as characters, comments gone and blanks collapsed.
export function outlineLabel(tex: string): string {
  let out = ""
  const text = tex
  let i = 0
  const braced = () => {
    const argument = text[i] === "{" ? argumentAt(text, i) : null
    if (argument) i = argument.end
    return argument?.text ?? null
  }
  while (i < text.length) {
    const c = text[i]
    if (c === "%") {
      const end = text.indexOf("\n", i)
      i = end < 0 ? text.length : end
    } else if (c === "\\") {
      const name = /^[A-Za-z@]+/.exec(text.slice(i + 1))?.[0]
      if (!name) {
        const next = text[i + 1] ?? ""
        out += "&%_#${}".includes(next) && next ? next : " "
        i += 2
        continue
      }
      i += 1 + name.length
      if (name === "texorpdfstring") {
        while (/\s/.test(text[i] ?? "")) i++
        braced()
        while (/\s/.test(text[i] ?? "")) i++
        out += outlineLabel(braced() ?? "")
        continue
      }
      // A macro's arguments follow it, optional ones first; the last braced one holds its words.
      let words: string | null = null
      for (;;) {
        let j = i
        while (text[j] === " ") j++
        if (text[j] === "[" && words === null) {
          const optional = argumentAt(text, j)
          if (!optional) break
          i = optional.end
          continue
        }
        if (text[j] !== "{") break
        i = j
        words = braced() ?? ""
      }
      const key = name.toLowerCase()
      if (words !== null && words.trim() !== "") {
        if (!DROPPED_WITH_ARGUMENT.has(key)) out += outlineLabel(words)
      } else {
        out += SPELLED[key] ?? ""
        // A space after a macro name only ends the name.
        if (words === null) while (text[i] === " ") i++
      }
    } else if (c === "{" || c === "}" || c === "$") {
      i++
    } else if (c === "~") {
      out += " "
      i++
    } else if (text.startsWith("---", i)) {
      out += "—"
      i += 3
    } else if (text.startsWith("--", i)) {
      out += "–"
      i += 2
    } else if (text.startsWith("``", i)) {
      out += "“"
      i += 2
    } else if (text.startsWith("''", i)) {
      out += "”"
      i += 2
    } else {
      out += c
      i++
    }
  }
  return out.replace(/\s+/g, " ").trim()
}

/// The bibliography file a document reads: a project path, or, for one outside the project, the name it is given.
export type NamedBibliography = { path: string } | { outside: string }

// \bibliography{a,b} (BibTeX, names without ".bib") and biblatex's \addbibresource[…]{a.bib}.
const BIBLIOGRAPHY_COMMAND = /\\(bibliography|addbibresource|addglobalbib)\s*(?:\[[^\]]*\])?\s*\{([^}]*)\}/

/// The first bibliography the manuscript's text names, outside comments; null when it names none it can keep
/// (none at all, or one made by a macro). Names are read from the main file's folder, as TeX reads them.
export function namedBibliography(text: string, mainPath: string): NamedBibliography | null {
  for (const line of text.split("\n")) {
    const command = BIBLIOGRAPHY_COMMAND.exec(line.replace(/(?<!\\)%.*/, ""))
    if (!command) continue
    const first = command[1] === "bibliography" ? command[2].split(",")[0].trim() : command[2].trim()
    if (first === "" || first.includes("\\")) continue
    const name = /\.bib$/i.test(first) ? first : command[1] === "bibliography" ? first + ".bib" : null
    if (name === null) continue
    const path = resolveIncludeTarget(mainPath, name)
    return path === null ? { outside: name } : { path }
  }
  return null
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
