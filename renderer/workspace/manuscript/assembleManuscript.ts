// The manuscript as one text: the main file with every included file spliced in after its include line, which
// stays, so the writer sees and edits the includes themselves. Each segment is a stretch of one file and its place
// in the whole, so an edit of the whole maps back to a file.
import { parseOutlineEntries, resolveIncludeTarget } from "./manuscriptLines"

export type ManuscriptSegment = {
  path: string
  virtualStart: number
  virtualEnd: number
  sourceStart: number
  sourceEnd: number
  /** The stretch ends with an include line, whose file follows. */
  endsAtInclude?: true
}

/// An include line naming a file that is not there: said right after the segment that ends with that line.
export type MissingInclude = { path: string; after: number }

export type AssembledManuscript = { text: string; segments: ManuscriptSegment[]; missing?: MissingInclude[] }

export const NO_MANUSCRIPT: AssembledManuscript = { text: "", segments: [] }

export type SourceOf = (path: string) => string | undefined
/// Whether the file an include line (given whole) names is known not to exist, rather than not read yet.
export type IsMissing = (path: string, line: string) => boolean

/// The include lines of a text (1-based) and the project paths they name, in order; none inside a code listing.
function includesOf(mainPath: string, text: string): Map<number, string> {
  const includes = new Map<number, string>()
  for (const entry of parseOutlineEntries(text)) {
    const resolved = entry.kind === "include" ? resolveIncludeTarget(mainPath, entry.target) : null
    if (resolved !== null) includes.set(entry.line, resolved)
  }
  return includes
}

/// Include targets of a file of the manuscript whose main file is `mainPath`, resolved, in order; for loading the
/// files the splice will need.
export function includedPaths(mainPath: string, text: string): string[] {
  return [...includesOf(mainPath, text).values()]
}

/// The files the main file reaches through its include lines as the texts stand now, itself included: a file whose
/// include line went is no longer among them.
export function reachedPaths(mainPath: string, sourceOf: SourceOf): Set<string> {
  const reached = new Set([mainPath])
  for (const path of reached)
    for (const included of includedPaths(mainPath, sourceOf(path) ?? "")) reached.add(included)
  return reached
}

export function assembleManuscript(
  mainPath: string,
  sourceOf: SourceOf,
  isMissing: IsMissing = () => false,
): AssembledManuscript {
  const pieces: string[] = []
  const segments: ManuscriptSegment[] = []
  const missing: MissingInclude[] = []
  let virtual = 0
  const emit = (path: string, source: string, start: number, end: number, atInclude = false) => {
    if (end <= start) return
    const segment: ManuscriptSegment = {
      path,
      virtualStart: virtual,
      virtualEnd: virtual + end - start,
      sourceStart: start,
      sourceEnd: end,
    }
    segments.push(atInclude ? { ...segment, endsAtInclude: true } : segment)
    pieces.push(source.slice(start, end))
    virtual += end - start
  }
  // `chain` is the includes leading here: a file already on it would loop, one included twice elsewhere is not.
  const splice = (path: string, chain: ReadonlySet<string>) => {
    const source = sourceOf(path)
    if (source === undefined) return
    const inner = new Set(chain).add(path)
    const includes = includesOf(mainPath, source)
    let emitted = 0
    let lineStart = 0
    for (let line = 1; includes.size > 0 && lineStart < source.length; line++) {
      const newline = source.indexOf("\n", lineStart)
      const lineEnd = newline < 0 ? source.length : newline + 1
      const resolved = includes.get(line)
      includes.delete(line)
      // A file with nothing to splice (not there yet, on the chain, a half-typed name) leaves its line alone.
      if (resolved !== undefined && !inner.has(resolved) && sourceOf(resolved) !== undefined) {
        emit(path, source, emitted, lineEnd, true)
        splice(resolved, inner)
        emitted = lineEnd
      } else if (
        resolved !== undefined &&
        sourceOf(resolved) === undefined &&
        isMissing(resolved, source.slice(lineStart, lineEnd))
      ) {
        emit(path, source, emitted, lineEnd, true)
        missing.push({ path: resolved, after: segments.length - 1 })
        emitted = lineEnd
      }
      lineStart = lineEnd
    }
    emit(path, source, emitted, source.length)
  }
  splice(mainPath, new Set())
  return missing.length > 0 ? { text: pieces.join(""), segments, missing } : { text: pieces.join(""), segments }
}

/// What a segment's editor shows: its text without the line end of the include line it ends with. That line end
/// is the file's, kept behind what is typed at the line's end: an empty line shown under the include line would
/// take keys onto the start of the file's next line, running it into what is typed.
export function segmentShownText(text: string, endsAtInclude: boolean): string {
  if (!endsAtInclude) return text
  if (text.endsWith("\r\n")) return text.slice(0, -2)
  return text.endsWith("\n") ? text.slice(0, -1) : text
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
