// Texts and shapes of the project search's results.
import type { ProjectSearchMatch, ProjectSearchResult } from "../../core/project/projectTypes"

const count = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`

/// "3 results in 2 files", with a note when the search stopped early; null without a result or on an error.
export function searchSummary(result: ProjectSearchResult | null): string | null {
  if (!result || result.error) return null
  if (result.totalMatches === 0) return "No results"
  const text = `${count(result.totalMatches, "result")} in ${count(result.files.length, "file")}`
  return result.truncated ? text + " (showing first matches)" : text
}

/// The preview without its leading blanks, split around the match's columns shifted by the removed blanks.
export function matchPreview(match: ProjectSearchMatch): { before: string; hit: string; after: string } {
  const text = match.preview.trimStart()
  const shift = match.preview.length - text.length
  const start = Math.max(0, match.column - shift)
  const end = Math.max(start, match.endColumn - shift)
  return { before: text.slice(0, start), hit: text.slice(start, end), after: text.slice(end) }
}

/// "sec/intro.tex" → ["intro.tex", "sec"].
export function splitPath(path: string): [string, string] {
  const slash = path.lastIndexOf("/")
  return slash < 0 ? [path, ""] : [path.slice(slash + 1), path.slice(0, slash)]
}
