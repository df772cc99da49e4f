// The editor bound to a file's shared text: every keystroke goes into the shared document and every peer's
// edit comes back, with peers' cursors shown; undo takes back only one's own edits.
import { Prec, type Extension } from "@codemirror/state"
import { keymap } from "@codemirror/view"
import { yCollab, yUndoManagerKeymap } from "y-codemirror.next"
import type { Awareness } from "y-protocols/awareness"
import * as Y from "yjs"

export type SharedEditorText = { text: Y.Text; awareness: Awareness }

export function sharedEditing({ text, awareness }: SharedEditorText): Extension {
  return [yCollab(text, awareness, { undoManager: new Y.UndoManager(text) }), Prec.high(keymap.of(yUndoManagerKeymap))]
}

const bindings = new WeakMap<Y.Text, number>()
let bound = 0

/// Tells bindings apart: the same shared text gives the same key, a new session's text a new one.
export function sharedKey(shared: SharedEditorText | null): string {
  if (!shared) return "own"
  let key = bindings.get(shared.text)
  if (key === undefined) bindings.set(shared.text, (key = ++bound))
  return `shared-${key}`
}
