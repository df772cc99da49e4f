import { EditorSelection, EditorState } from "@codemirror/state"
import { describe, expect, it } from "vitest"
import { differingStretch, revealMatchRange, selectionContextText, viewContextOf } from "./editorOps"

const doc = EditorState.create({ doc: "first\nsecond line\nthird" })

describe("selectionContextText", () => {
  it.each([
    ["turns CRLF into LF and trims", "  a\r\nb \n", "a\nb"],
    ["keeps 1200 characters as they are", "x".repeat(1200), "x".repeat(1200)],
    ["cuts a longer passage and says how much went", "y".repeat(1500), "y".repeat(1200) + "... [truncated 300 chars]"],
  ])("%s", (_, text, expected) => expect(selectionContextText(text)).toBe(expected))
})

describe("revealMatchRange", () => {
  it.each([
    ["a line inside, columns within it", 2, 3, 7, { anchor: 9, head: 13 }],
    ["columns past the line's end are clamped to it", 2, 50, 90, { anchor: 17, head: 17 }],
    ["no end column puts an empty selection at the column", 3, 2, undefined, { anchor: 20, head: 20 }],
    ["line 0 is outside", 0, 0, undefined, null],
    ["a line past the last is outside", 4, 0, undefined, null],
  ])("%s", (_, line, column, endColumn, expected) =>
    expect(revealMatchRange(doc, line, column, endColumn)).toEqual(expected),
  )
})

it("reports the cursor 1-based and a selection across lines with its length", () => {
  const state = doc.update({ selection: EditorSelection.range(3, 9) }).state
  expect(viewContextOf(state, { from: 0, to: state.doc.length })).toEqual({
    cursor: { line: 2, column: 4 },
    selection: { fromLine: 1, toLine: 2, chars: 6, text: "st\nsec" },
    visibleRange: { fromLine: 1, toLine: 3 },
  })
})

it.each([
  ["a drag to the start of the next line", 6, 18, 2, 2],
  ["a drag from the end of the line above", 5, 17, 2, 2],
  ["only line breaks", 5, 6, 1, 2],
])("names the lines of the selection as told: %s", (_, anchor, head, fromLine, toLine) => {
  const state = doc.update({ selection: EditorSelection.range(anchor, head) }).state
  expect(viewContextOf(state, { from: 0, to: state.doc.length }).selection).toMatchObject({ fromLine, toLine })
})

it.each([
  ["an insertion in the middle", "abcd", "abXcd", { from: 2, to: 2, insert: "X" }],
  ["a repeated letter counts once", "aa", "aaa", { from: 2, to: 2, insert: "a" }],
  ["a replacement of everything", "abc", "xyz", { from: 0, to: 3, insert: "xyz" }],
  ["no change", "same", "same", null],
])("differingStretch: %s", (_, from, to, expected) => expect(differingStretch(from, to)).toEqual(expected))
