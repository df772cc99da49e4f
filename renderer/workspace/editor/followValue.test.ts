import { undo, undoDepth } from "@codemirror/commands"
import { EditorState } from "@codemirror/state"
import { EditorView } from "@codemirror/view"
import { expect, it } from "vitest"
import { followedHistory, followValue } from "./followValue"

const text = (...changed: [number, string][]) =>
  ["one two", "to protect your rights", "five six", "seven eight"]
    .map((line, i) => new Map(changed).get(i) ?? line)
    .join("\n")

it.each([
  [
    "a line apart from the step: Ctrl+Z takes it back in its place",
    text([1, "to your rights"], [3, "SEVEN"]),
    text([3, "SEVEN"]),
    1,
  ],
  // The diff puts "protect " back after "to ", a letter after where " protect" was taken.
  ["the step's own word back, as the disk had it: nothing to take back", text([3, "SEVEN"]), text([3, "SEVEN"]), 0],
])("following a text with %s", (_, disk, afterUndo, depth) => {
  const view = new EditorView({ state: EditorState.create({ doc: text(), extensions: followedHistory() }) })
  const line = view.state.doc.line(2)
  view.dispatch({ changes: { from: line.from + 2, to: line.from + 10 }, userEvent: "delete" })
  followValue(view, disk)
  expect(view.state.doc.toString()).toBe(disk)
  expect(undoDepth(view.state)).toBe(depth)
  undo(view)
  expect(view.state.doc.toString()).toBe(afterUndo)
  view.destroy()
})
