// The manuscript as one text: the main file with every included file spliced in place of its include line.
// Each segment is a stretch of one file and its place in the whole, so an edit of the whole maps back to a file.
import { includeTargetOf, resolveIncludeTarget } from "./manuscriptLines"

export type ManuscriptSegment = {
  path: string
  virtualStart: number
  virtualEnd: number
  sourceStart: number
  sourceEnd: number
}

export type AssembledManuscript = { text: string; segments: ManuscriptSegment[] }

export const NO_MANUSCRIPT: AssembledManuscript = { text: "", segments: [] }

export type SourceOf = (path: string) => string | undefined

/// Include targets of a file of the manuscript whose main file is `mainPath`, resolved, in order; for loading the
/// files the splice will need.
export function includedPaths(mainPath: string, text: string): string[] {
  const paths: string[] = []
  for (const line of text.split("\n")) {
    const target = includeTargetOf(line)?.trim()
    const resolved = target ? resolveIncludeTarget(mainPath, target) : null
    if (resolved !== null) paths.push(resolved)
  }
  return paths
}

export function assembleManuscript(mainPath: string, sourceOf: SourceOf): AssembledManuscript {
  const pieces: string[] = []
  const segments: ManuscriptSegment[] = []
  let virtual = 0
  const emit = (path: string, source: string, start: number, end: number) => {
    if (end <= start) return
    segments.push({
      path,
      virtualStart: virtual,
      virtualEnd: virtual + end - start,
      sourceStart: start,
      sourceEnd: end,
    })
    pieces.push(source.slice(start, end))
    virtual += end - start
  }
  // `chain` is the includes leading here: a file already on it would loop, one included twice elsewhere is not.
  const splice = (path: string, chain: ReadonlySet<string>) => {
    const source = sourceOf(path)
    if (source === undefined) return
    const inner = new Set(chain).add(path)
    let emitted = 0
    let lineStart = 0
    while (lineStart < source.length) {
      const newline = source.indexOf("\n", lineStart)
      const lineEnd = newline < 0 ? source.length : newline + 1
      const target = includeTargetOf(source.slice(lineStart, newline < 0 ? source.length : newline))
      const resolved = target === null ? null : resolveIncludeTarget(mainPath, target)
      // An include with nothing to splice (a file not there yet, one on the chain, a half-typed name) stays
      // as text, so the line being typed never vanishes under the cursor.
      if (resolved !== null && !inner.has(resolved) && sourceOf(resolved) !== undefined) {
        emit(path, source, emitted, lineStart)
        splice(resolved, inner)
        emitted = lineEnd
      }
      lineStart = lineEnd
    }
    emit(path, source, emitted, source.length)
  }
  splice(mainPath, new Set())
  return { text: pieces.join(""), segments }
}

export type TextChange = { from: number; to: number; insert: string }

/// A file's new text after changes made inside one of its segments, given in the segment's own offsets
/// against the text it showed. Applied at the segment's place in the file, so the rest stays as it is.
export function spliceSegmentEdit(source: string, segment: ManuscriptSegment, changes: readonly TextChange[]): string {
  let text = source
  for (const change of [...changes].sort((a, b) => b.from - a.from))
    text =
      text.slice(0, segment.sourceStart + change.from) + change.insert + text.slice(segment.sourceStart + change.to)
  return text
}
