// The folder the shell makes of a typed manuscript name: it cleans the name as it cleans every entry name, and a
// name with nothing left becomes "Untitled manuscript".

// Dropped: the characters no folder name on Windows takes, and the control characters.
const DROPPED = /["*:<>?|\u0000-\u001f]/g
const WHITE_SPACE = /[\u0009-\u000d\u0020\u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+/g
const NAME_LIMIT = 80
// After the runs close up, a space is the only white space left: JavaScript's trim would also take a BOM.
const trimSpaces = (text: string) => text.replace(/^ +| +$/g, "")

export function manuscriptFolderName(name: string): string {
  const spaced = name.replace(DROPPED, "").replace(/[/\\]/g, " ").replace(WHITE_SPACE, " ")
  // The limit counts characters, not UTF-16 units: a name is never cut inside one.
  const kept = Array.from(trimSpaces(spaced).replace(/^\.+/, "")).slice(0, NAME_LIMIT).join("")
  return trimSpaces(kept.replace(/[. ]+$/, "")) || "Untitled manuscript"
}
