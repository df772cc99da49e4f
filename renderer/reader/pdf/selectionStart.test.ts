import { describe, expect, it } from "vitest"
import { caretOffset, nearestBox, wordStartOffset } from "./selectionStart"

const box = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom })

// Three lines of a column, 12 px apart, the middle one in two spans.
const lines = [box(50, 100, 250, 110), box(50, 112, 150, 122), box(150, 112, 248, 122), box(62, 124, 250, 134)]

describe("nearestBox", () => {
  it.each([
    ["4 px left of a line's first letter: that line's first span", 46, 117, 1],
    ["between two lines, nearer the lower", 120, 111.5, 1],
    ["between two lines, nearer the upper", 120, 110.5, 0],
    ["right of a line's end: its last span", 255, 117, 2],
    ["beside an indented line", 58, 129, 3],
    ["far below the column: its last line", 100, 400, 3],
  ])("%s", (_, x, y, expected) => expect(nearestBox(lines, x, y)).toBe(expected))

  it("has nothing to offer without a box that has a size", () => {
    expect(nearestBox([], 0, 0)).toBeNull()
    expect(nearestBox([box(5, 5, 5, 5)], 0, 0)).toBeNull()
  })
})

describe("caretOffset", () => {
  const word = [box(50, 112, 58, 122), box(58, 112, 66, 122), box(66, 112, 74, 122)]
  // The same characters set top to bottom, as a vertical column.
  const column = [box(50, 100, 60, 110), box(50, 110, 60, 120), box(50, 120, 60, 130)]
  it.each([
    ["left of the first character: before it", word, 46, 117, true, 0],
    ["above the first half of a character: before it", word, 60, 105, true, 1],
    ["above its second half: after it", word, 64, 105, true, 2],
    ["right of the last character: after it", word, 90, 117, true, 3],
    ["above a vertical column: before its first character", column, 55, 95, false, 0],
    ["beside the lower half of a vertical character: after it", column, 70, 117, false, 2],
  ])("%s", (_, chars, x, y, horizontal, expected) => expect(caretOffset(chars, x, y, horizontal)).toBe(expected))
})

describe("wordStartOffset", () => {
  // "financial" at a small zoom: its "f" 2 px wide, the caret put after it by a press 1.5 px in.
  const f = box(100, 50, 102, 60)
  it.each([
    ["a press inside a word's first letter: before it", "a financial crisis", 3, f, 101.5, 55, 2],
    ["the first letter of the span's text", "financial", 1, f, 101.5, 55, 0],
    ["a press beside the letter: the caret stays", "a financial crisis", 3, f, 103, 55, 3],
    ["a letter inside a word: the caret stays", "a financial crisis", 4, f, 101.5, 55, 4],
    ["after a space: the caret stays", "a financial", 2, f, 101.5, 55, 2],
    ["at the text's start: the caret stays", "financial", 0, f, 101.5, 55, 0],
  ])("%s", (_, text, offset, letter, x, y, expected) =>
    expect(wordStartOffset(text, offset, letter, x, y)).toBe(expected),
  )
})
