// The explorer's inline edits as values: what a submitted name does, and which part of it is selected first.

export type ExplorerEdit =
  | { kind: "create"; parentRelPath: string; type: "file" | "dir" }
  | { kind: "rename"; path: string; initial: string; isDir: boolean }

/// The name to send for the field's text, or null when the submission changes nothing and the field stays.
export function submittedName(edit: ExplorerEdit, text: string): string | null {
  const name = text.trim()
  if (!name) return null
  if (edit.kind === "rename" && name === edit.initial) return null
  return name
}

/// The range selected when the field opens: a file's stem on rename, so typing keeps the extension.
export function initialSelection(edit: ExplorerEdit, text: string): [number, number] {
  if (edit.kind === "rename" && !edit.isDir) {
    const dot = text.lastIndexOf(".")
    if (dot > 0) return [0, dot]
  }
  return [0, text.length]
}
