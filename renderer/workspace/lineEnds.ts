// A file's line ends as the editors hold them: every CR LF as LF, as an editor counts one character per line end
// (an offset in the editor is one in the buffer), with a note of which lines ended in CR LF on disk, so what is
// written back keeps each line's own end and only lines the writer made take one of their neighbours'.
import { diff } from "@codemirror/merge"

/// The text with LF ends, and for each of its line ends whether the disk had CR LF there; null when it had none.
export type HeldText = { text: string; crLf: readonly boolean[] | null }

export function heldText(disk: string): HeldText {
  if (!disk.includes("\r\n")) return { text: disk, crLf: null }
  const crLf: boolean[] = []
  for (let at = disk.indexOf("\n"); at >= 0; at = disk.indexOf("\n", at + 1)) crLf.push(disk[at - 1] === "\r")
  return { text: disk.replaceAll("\r\n", "\n"), crLf }
}

/// `text` (LF ends) as the disk is to have it: a line end kept from `held` keeps its own, one typed takes the end
/// of the line it was typed into (the next kept one), or else of the last kept one, or else the file's last.
export function diskText(text: string, held: HeldText): string {
  const { crLf } = held
  if (crLf === null) return text
  const ends: (boolean | null)[] = []
  if (text === held.text) ends.push(...crLf)
  else {
    // Offsets of the held text's line ends, to find a kept end's line.
    const endOf = new Map<number, number>()
    for (let at = held.text.indexOf("\n"), line = 0; at >= 0; at = held.text.indexOf("\n", at + 1))
      endOf.set(at, line++)
    // Bounded: a chapter pasted over whole took the diff minutes, the page standing still.
    const changes = diff(held.text, text, { scanLimit: 500 })
    let change = 0
    for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) {
      while (change < changes.length && changes[change].toB <= at) change++
      const next = changes[change]
      if (next && next.fromB <= at) ends.push(null)
      else {
        // Before the next change, the texts differ only by the changes passed.
        const shift = next ? next.fromA - next.fromB : held.text.length - text.length
        ends.push(crLf[endOf.get(at + shift) ?? -1] ?? null)
      }
    }
    let following: boolean | null = null
    for (let i = ends.length - 1; i >= 0; i--) following = ends[i] ??= following
    const last = ends.findLast((end) => end !== null) ?? crLf.at(-1) ?? false
    for (let i = 0; i < ends.length; i++) ends[i] ??= last
  }
  let line = 0
  return text.replace(/\n/g, () => (ends[line++] ? "\r\n" : "\n"))
}
