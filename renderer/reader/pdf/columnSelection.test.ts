import { expect, it } from "vitest"
import { columnSelectionEnd } from "./columnSelection"

// Two columns of three lines: the left at x 40–200, the right at x 215–375, a gutter between.
const line = (left: number, row: number) => ({ left, right: left + 160, top: 100 + row * 12, bottom: 110 + row * 12 })
const boxes = [line(40, 0), line(40, 1), line(40, 2), line(215, 0), line(215, 1), line(215, 2)]
const anchor = { left: 100, right: 140, top: 100, bottom: 110 }

it.each([
  ["in the gutter beside the third line: after that line", 207, 129, { index: 2, after: true }],
  ["in the gutter between two lines: after the nearer", 207, 122, { index: 1, after: true }],
  ["left of the column: before the nearest line", 20, 117, { index: 1, after: false }],
  ["below the column: after its last line", 120, 200, { index: 2, after: true }],
])("a drag that ends %s", (_, x, y, expected) => {
  expect(columnSelectionEnd(anchor, boxes, x, y)).toEqual(expected)
})

it("ends a drag past a paragraph's short last line after that line, not after the longer line above", () => {
  // The last line of the left column's paragraph stops at x 90, short of the anchor.
  const paragraph = [line(40, 0), line(40, 1), { ...line(40, 2), right: 90 }, line(215, 2)]
  expect(columnSelectionEnd(anchor, paragraph, 180, 129)).toEqual({ index: 2, after: true })
})

it("knows no column when no text overlaps the anchor", () => {
  expect(columnSelectionEnd({ left: 500, right: 520, top: 0, bottom: 10 }, boxes, 510, 50)).toBeNull()
})
