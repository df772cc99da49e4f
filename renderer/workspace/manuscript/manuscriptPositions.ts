// Lines and offsets between the files of a manuscript and its assembled text.
import type { AssembledManuscript, ManuscriptSegment } from "./assembleManuscript"

/// The offset where a 1-based line starts: 0 for lines up to 1, the text's end past its last line.
export function lineOffset(text: string, line: number): number {
  let offset = 0
  for (let i = 1; i < line; i++) {
    const next = text.indexOf("\n", offset)
    if (next < 0) return text.length
    offset = next + 1
  }
  return offset
}

export const lineNumberAt = (text: string, offset: number): number => {
  let line = 1
  for (let i = text.indexOf("\n"); i >= 0 && i < offset; i = text.indexOf("\n", i + 1)) line++
  return line
}

/// The assembled line showing a file's line: the line itself when a segment holds it, else the first line of
/// the file's next segment. Null when the file shows nowhere after that line or the line is not in the file.
export function virtualLineOf(
  assembled: AssembledManuscript,
  path: string,
  source: string,
  line: number,
): number | null {
  if (line < 1 || line > source.split("\n").length) return null
  const offset = lineOffset(source, line)
  const mine = assembled.segments.filter((s) => s.path === path)
  const holding = mine.find((s) => s.sourceStart <= offset && offset < s.sourceEnd)
  if (holding) return lineNumberAt(assembled.text, holding.virtualStart + offset - holding.sourceStart)
  const after = mine.find((s) => s.sourceStart > offset)
  return after ? lineNumberAt(assembled.text, after.virtualStart) : null
}

/// Where a match on a file's line shows: the segment holding its start and the match's offsets in that
/// segment's text. Columns count from the line's start and stop at its end; the match stops at its segment's
/// end. Null when the line is not in the file or no segment holds it.
export function segmentMatchOf(
  assembled: AssembledManuscript,
  path: string,
  source: string,
  match: { line: number; column: number; endColumn: number },
): { index: number; anchor: number; head: number } | null {
  if (match.line < 1 || match.line > source.split("\n").length) return null
  const start = lineOffset(source, match.line)
  const end = source.indexOf("\n", start) < 0 ? source.length : source.indexOf("\n", start)
  const at = (column: number) => start + Math.min(Math.max(0, column), end - start)
  const from = at(match.column)
  // The file's very end belongs to its last segment.
  const holds = (s: ManuscriptSegment) =>
    s.sourceStart <= from && (from < s.sourceEnd || (from === s.sourceEnd && from === source.length))
  const index = assembled.segments.findIndex((s) => s.path === path && holds(s))
  if (index < 0) return null
  const segment = assembled.segments[index]
  const to = Math.min(Math.max(from, at(match.endColumn)), segment.sourceEnd)
  return { index, anchor: from - segment.sourceStart, head: to - segment.sourceStart }
}
