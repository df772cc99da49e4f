import { describe, expect, it } from "vitest"
import {
  buildPageText,
  containedItemRects,
  findTextMatchesInItems,
  matchSnippetRects,
  mergeRectsByLine,
  normalizeSearchText,
  pdfRectToBox,
  textItemRect,
  toTopLeftRect,
  type TextItem,
} from "./pageText"

const H = 800
// An item of text at (x, baseline), 10 points high, 6 points per character.
const item = (str: string, x: number, baseline: number): TextItem => ({
  str,
  transform: [1, 0, 0, 1, x, baseline],
  width: str.length * 6,
  height: 10,
})
const line = (rect: { l: number; t: number; r: number; b: number }) => [rect.l, rect.t, rect.r, rect.b]

describe("rectangles", () => {
  it("turns a bottom-left rectangle into top-left form and a CSS box", () => {
    const rect = { l: 100, t: 700, r: 200, b: 720, coord_origin: "BOTTOMLEFT" as const }
    expect(line(toTopLeftRect(rect, 792))).toEqual([100, 72, 200, 92])
    expect(pdfRectToBox(rect, 1.5, 792 * 1.5)).toEqual({ left: 150, top: 108, width: 150, height: 30 })
  })

  it("places an item from its transform, and none for blank text", () => {
    expect(textItemRect(item("word", 50, 700), H)).toMatchObject({ l: 50, r: 74, t: 90, b: 100, baseline: 700 })
    expect(textItemRect(item("   ", 50, 700), H)).toBeNull()
  })

  it("merges items within 3 points of a line's first baseline, top line first", () => {
    const rects = [item("c", 20, 697.2), item("a", 0, 700), item("d", 0, 696.5), item("b", 10, 698.5)]
    const merged = mergeRectsByLine(rects.map((i) => textItemRect(i, H)!))
    expect(merged.map((rect) => line(rect).map((n) => Math.round(n * 10) / 10))).toEqual([
      [0, 90, 26, 102.8],
      [0, 93.5, 6, 103.5],
    ])
  })
})

describe("page text", () => {
  it.each([
    ["joins items with one space", ["Deep", "learning"], "deep learning"],
    ["joins a word hyphenated at a line end", ["interna-", "tional"], "international"],
    ["joins at a Unicode hyphen too", ["interna\u2010", "tional"], "international"],
    ["drops soft hyphens and folds white space", ["Soft\u00adware  is", " ", "  eating"], "software is eating"],
    ["skips empty items", ["a", "", "b"], "a b"],
    // Scripts written without spaces: items, and the gaps pdf.js reads as spaces, join without one.
    ["joins Chinese items without a space", ["矩阵", "乘法"], "矩阵乘法"],
    ["drops the spaces of letter-spaced Chinese", ["矩", " ", "阵 的 秩"], "矩阵的秩"],
    ["joins kana, Hangul and full-width forms", ["歩行", "者の、", "한국", "어", "ＡＢ"], "歩行者の、한국어ａｂ"],
    ["keeps the space between Chinese and Latin text", ["矩阵", "Matrix 矩阵"], "矩阵 matrix 矩阵"],
    ["reads vertical punctuation as the document's own", ["歩行者は\ufe11", "\ufe41安全\ufe12"], "歩行者は、「安全。"],
  ])("%s", (_, strs, expected) => {
    const page = buildPageText(strs.map((s, i) => item(s, 0, 700 - i * 12)))
    expect(page.text).toBe(expected)
    expect(page.runOf).toHaveLength(page.text.length)
  })

  // On one line, 10 points high: where an item starts, its width and its baseline.
  const at = (str: string, x: number, width: number, baseline = 700, height = 10): TextItem => ({
    str,
    transform: [height, 0, 0, height, x, baseline],
    width,
    height,
  })
  it.each([
    // The logo's A is smaller and raised, and the letters are kerned into each other.
    [
      "joins a logo set as touching letters",
      [at("L", 100, 6), at("A", 103.4, 4.6, 702, 7), at("TEX", 106.5, 17)],
      "latex",
    ],
    ["joins a change of font inside a word", [at("re", 100, 10), at("write", 110.2, 22)], "rewrite"],
    ["keeps a word space between items apart", [at("Deep", 100, 22), at("learning", 125, 40)], "deep learning"],
    ["keeps items on different lines apart", [at("end", 100, 18), at("start", 118, 24, 688)], "end start"],
  ])("%s", (_, items, expected) => {
    expect(buildPageText(items).text).toBe(expected)
  })

  it("normalises a query like the page text", () => {
    expect(normalizeSearchText("  Soft\u00adware\n\tIS ")).toBe("software is")
    expect(normalizeSearchText(" 矩 阵 Matrix\ufe12")).toBe("矩阵 matrix。")
  })

  it("places a vertical item as a column hanging from its origin", () => {
    // pdf.js gives a vertical item the column's centre and top as origin, the column's length as height.
    const column = { str: "歩行者", transform: [20, 0, 0, 20, 160, 280], width: 20, height: 60, vertical: true }
    expect(textItemRect(column, 300)).toMatchObject({ l: 150, r: 170, t: 20, b: 80 })
  })
})

describe("search matches", () => {
  const items = [item("Quokkas smile at inter-", 0, 700), item("national visitors; quokkas", 0, 688)]

  it("finds every occurrence, case-insensitively, with a rectangle per line", () => {
    const matches = findTextMatchesInItems(items, "QUOKKAS", H)
    expect(matches).toHaveLength(2)
    const hyphenated = findTextMatchesInItems(items, "international", H)
    expect(hyphenated).toHaveLength(1)
    expect(hyphenated[0]).toHaveLength(2)
  })

  it("finds a compound broken at its own hyphen at a line end when the query holds the hyphen", () => {
    const broken = [item("they keep a long-", 0, 700), item("term watch over inter-", 0, 688), item("national burrows", 0, 676)]
    const [compound, ...rest] = findTextMatchesInItems(broken, "long-term", H)
    expect(rest).toHaveLength(0)
    expect(compound).toHaveLength(2)
    expect(findTextMatchesInItems(broken, "international", H)).toHaveLength(1)
  })

  it("finds a word that runs from one column of vertical text into the next", () => {
    const column = (str: string, x: number): TextItem => ({
      str,
      transform: [20, 0, 0, 20, x, 280],
      width: 20,
      height: str.length * 20,
      vertical: true,
    })
    const [match] = findTextMatchesInItems([column("通行する︒歩行", 130), column("者の安全", 100)], "歩行者", 300)
    // Right column first, as the text reads.
    expect(match.map(line)).toEqual([
      [120, 20, 140, 160],
      [90, 20, 110, 100],
    ])
  })

  it("answers nothing for a blank query", () => {
    expect(findTextMatchesInItems(items, "   ", H)).toEqual([])
  })
})

describe("snippet matching", () => {
  const page = [
    item("The results show that larger colonies", 0, 700),
    item("smile more often at dawn than at dusk.", 0, 688),
    item("Other text elsewhere on the page.", 0, 500),
  ]

  it("matches a snippet across lines exactly", () => {
    const found = matchSnippetRects(page, "larger colonies smile more", H)
    expect(found?.exact).toBe(true)
    expect(found?.rects).toHaveLength(2)
  })

  it.each([
    // Four words: all four must be near the anchor.
    ["four words, one missing", "colonies smile often walruses", null],
    ["four words, all present", "larger colonies often smile", true],
    // Seven words: six suffice.
    ["seven words, one missing", "results larger colonies smile often dawn walruses", true],
  ])("fuzzy: %s", (_, snippet, matched) => {
    const found = matchSnippetRects(page, snippet, H)
    expect(found === null ? null : !found.exact).toBe(matched)
  })

  it("ignores a snippet shorter than six characters", () => {
    expect(matchSnippetRects(page, "smile", H)).toBeNull()
  })

  it("anchors on the first of equally long words", () => {
    // "colonies" and "walruses" are the longest; "colonies" comes first, so the match is made around it.
    expect(matchSnippetRects(page, "colonies smile walruses larger often results dawn", H)).not.toBeNull()
    expect(matchSnippetRects(page, "walruses smile colonies larger often results dawn", H)).toBeNull()
  })

  it("narrows coarse rectangles to the items whose centres lie inside, else keeps them", () => {
    const coarse = [{ l: 0, t: 95, r: 300, b: 115, coord_origin: "TOPLEFT" as const }]
    expect(containedItemRects(page, coarse, H).map(line)).toEqual([
      [0, 90, 37 * 6, 100],
      [0, 102, 38 * 6, 112],
    ])
    const elsewhere = [{ l: 0, t: 600, r: 10, b: 610, coord_origin: "TOPLEFT" as const }]
    expect(containedItemRects(page, elsewhere, H)).toEqual(elsewhere)
  })
})
