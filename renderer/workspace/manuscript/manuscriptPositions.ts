// Lines and offsets between the files of a manuscript and its assembled text.
import type { AssembledManuscript } from "./assembleManuscript"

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
/// the file's next segment (a line of an include shows what follows it). Null when the file shows nowhere
/// after that line or the line is not in the file.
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
