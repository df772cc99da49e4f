// Unsaved edits and a change made on disk meanwhile (the assistant's, another program's), joined when they touch
// different lines of the text both started from.
import { differingStretch } from "./editor/editorOps"

type Stretch = { from: number; to: number; insert: string }

/// The whole lines of `text` a change of [from, to) touches: a change at a line's end touches that line.
function lineSpan(text: string, { from, to }: Stretch): { first: number; last: number } {
  const lineAt = (offset: number) => {
    let line = 0
    for (let i = text.indexOf("\n"); i >= 0 && i < offset; i = text.indexOf("\n", i + 1)) line++
    return line
  }
  return { first: lineAt(from), last: lineAt(Math.max(from, to)) }
}

/// Both changes applied to `base`, when each is one stretch of lines and no line is touched by both (nor are
/// they next to each other, where the order of the lines would be a guess); null otherwise.
export function mergeEdits(base: string, mine: string, theirs: string): string | null {
  const own = differingStretch(base, mine)
  const other = differingStretch(base, theirs)
  if (!own) return theirs
  if (!other) return mine
  const a = lineSpan(base, own)
  const b = lineSpan(base, other)
  if (!(a.last + 1 < b.first || b.last + 1 < a.first)) return null
  const [first, second] = own.from < other.from ? [own, other] : [other, own]
  return (
    base.slice(0, first.from) + first.insert + base.slice(first.to, second.from) + second.insert + base.slice(second.to)
  )
}
