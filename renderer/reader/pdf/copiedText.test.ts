import { expect, it } from "vitest"
import { holdsVerticalText, joinCopiedPieces, type CopiedPiece } from "./copiedText"

const at = (text: string, left: number, top: number, vertical = false, size = 10): CopiedPiece => ({
  text,
  vertical,
  box: {
    left,
    top,
    right: left + size * (vertical ? 1 : text.length),
    bottom: top + size * (vertical ? text.length : 1),
  },
})

it.each([
  ["a column of upright characters as one line", [at("歩", 100, 0), at("行", 100, 12), at("者", 101, 24)], "歩行者"],
  [
    "the next column, to its left, on a line of its own",
    [at("歩", 100, 0), at("行", 100, 12), at("安", 80, 0), at("全", 80, 12)],
    "歩行\n安全",
  ],
  ["columns turned for vertical writing", [at("歩行者は", 100, 0, true), at("通行", 80, 0, true)], "歩行者は\n通行"],
  ["vertical punctuation as the document holds it", [at("歩", 100, 0), at("︑", 100, 12)], "歩、"],
  [
    "horizontal lines beside a column",
    [at("Title", 0, 0), at(" page", 50, 0), at("縦", 100, 50), at("横", 100, 62), at("Next", 0, 80)],
    "Title page\n縦横\nNext",
  ],
])("copies %s", (_, pieces, expected) => expect(joinCopiedPieces(pieces)).toBe(expected))

it.each([
  ["horizontal lines", [at("First line", 0, 0), at("Second", 0, 12)], false],
  ["a line of CJK characters one per span", [at("歩", 0, 0), at("行", 10, 0), at("者", 20, 0)], false],
  ["a column of upright characters", [at("歩", 0, 0), at("行", 0, 12)], true],
  ["a turned column", [at("歩行", 0, 0, true)], true],
])("tells vertical text in %s", (_, pieces, expected) => expect(holdsVerticalText(pieces)).toBe(expected))
