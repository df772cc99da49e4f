// The lines of a LaTeX file that shape the manuscript: includes (\input, \include, \subfile) and section
// headings, and where an include's target lies in the project.
import { newFilePath, pathDirName } from "../../assistant/manuscriptPaths"

export type OutlineEntry =
  { kind: "heading"; label: string; depth: number; line: number } | { kind: "include"; target: string; line: number }

const INCLUDE_LINE = /^\s*\\(?:input|include|subfile)\s*\{([^}]*)\}/
const HEADING_START = /^\s*\\(part|chapter|section|subsection|subsubsection)\*?\s*\{/
// Parts and chapters (books, reports, theses) sit above the sections; an outline without them starts at 0.
const DEPTHS: Record<string, number> = { part: -2, chapter: -1, section: 0, subsection: 1, subsubsection: 2 }

/// The raw text between an include line's braces (untrimmed, possibly empty), or null for another line.
export function includeTargetOf(line: string): string | null {
  const match = INCLUDE_LINE.exec(line)
  return match ? match[1] : null
}

// The title up to the brace that closes the opening one, so "\section{The \emph{x} model}" keeps its macro.
function bracedTitle(line: string, open: number): string | null {
  let depth = 1
  for (let i = open; i < line.length; i++) {
    if (line[i] === "\\") i++
    else if (line[i] === "{") depth++
    else if (line[i] === "}" && --depth === 0) return line.slice(open, i)
  }
  return null
}

export function parseOutlineEntries(text: string): OutlineEntry[] {
  const entries: OutlineEntry[] = []
  text.split("\n").forEach((line, index) => {
    const target = includeTargetOf(line)?.trim()
    if (target) return void entries.push({ kind: "include", target, line: index + 1 })
    const heading = HEADING_START.exec(line)
    const label = heading && bracedTitle(line, heading[0].length)?.trim()
    if (heading && label) entries.push({ kind: "heading", label, depth: DEPTHS[heading[1]], line: index + 1 })
  })
  return entries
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
