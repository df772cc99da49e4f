import { describe, expect, it } from "vitest"
import { parseSynctex, parseSynctexRecord, synctexInputToRelPath, synctexToBigPoints } from "./parseSynctex"

const file = (...lines: string[]) => [...lines, "Postamble:"].join("\n")

describe("parseSynctexRecord", () => {
  it.each([
    ["a glyph with its point", "x", "1,20:300,400", 0, { tag: 1, line: 20, h: 300, v: 400, leaf: true }],
    ["a column is ignored", "x", "1,20,7:300,400", 0, { tag: 1, line: 20, h: 300, v: 400 }],
    ["a kern with only a width", "k", "1,20:300,400:50", 0, { width: 50, height: 0, depth: 0 }],
    ["a box with width, height and depth", "[", "2,5:1,2:30,40,5", 0, { width: 30, height: 40, depth: 5, leaf: false }],
    ["a v of = repeats the previous v", "g", "1,3:10,=", 77, { v: 77 }],
    ["an empty v repeats the previous v", "g", "1,3:10,", 77, { v: 77 }],
    ["a size item that is not a number reads 0", "(", "1,3:10,20:5,abc,2", 0, { width: 5, height: 0, depth: 2 }],
  ])("%s", (_, type, body, previousV, expected) => {
    expect(parseSynctexRecord(type, body, previousV)).toMatchObject(expected)
  })

  it.each([
    ["no colon", "1,20"],
    ["a form reference without a line", "12:100,200"],
    ["a tag that is not an integer", "a,20:1,2"],
    ["a point without a comma", "1,20:300"],
    ["an h that is not a number", "1,20:x,2"],
  ])("skips a record with %s", (_, body) => expect(parseSynctexRecord("x", body, 0)).toBeNull())
})

describe("parseSynctex", () => {
  it("reads the preamble, inputs, sheets and the first record of every line", () => {
    const index = parseSynctex(
      file(
        "SyncTeX Version:1",
        "Input:1:/p/main.tex",
        "Input:2:C:/p/sec:a.tex",
        "Input:3:",
        "Input:1:/p/renamed.tex",
        "Magnification:0",
        "Unit:0",
        "X Offset:0",
        "Y Offset:-5",
        "Content:",
        "{1",
        "x1,4:10,=",
        "x1,4:20,30",
        "f12:100,200",
        "x2,9:5,=",
        "}1",
        "{2",
        "x1,4:1,1",
        "x1,5:1,2",
      ),
    )!
    expect(index).toMatchObject({ version: 1, unit: 1, magnification: 1000, xOffset: 0, yOffset: -5 })
    expect([...index.inputs]).toEqual([
      [1, "/p/renamed.tex"],
      [2, "C:/p/sec:a.tex"],
    ])
    expect(index.pages.get(1)!.map((r) => [r.h, r.v])).toEqual([
      [10, 0],
      [20, 30],
      [5, 30],
    ])
    expect(index.forward.get("1,4")).toMatchObject({ h: 10, page: 1 })
    expect(index.forward.get("1,5")).toMatchObject({ page: 2 })
  })

  it("lets a post scriptum override the preamble and a repeated sheet replace its list", () => {
    const index = parseSynctex(file("Unit:1", "{1", "x1,1:1,1", "}1", "{1", "x1,2:2,2", "}1", "Unit:2"))!
    expect(index.unit).toBe(2)
    expect(index.pages.get(1)!.map((r) => r.line)).toEqual([2])
  })

  it("answers null for a file cut short before its postamble", () => {
    expect(parseSynctex("SyncTeX Version:1\nInput:1:/p/a.tex\n{1\nx1,1:1,1\n}1\n")).toBeNull()
  })

  it("reads carriage-return line ends but no inputs from them", () => {
    const index = parseSynctex(
      ["Input:1:/p/a.tex", "Unit:2", "{1", "k1,20:300,400:50", "}1", "Postamble:", ""].join("\r\n"),
    )!
    expect(index.inputs.size).toBe(0)
    expect(index.unit).toBe(2)
    expect(index.pages.get(1)).toMatchObject([{ line: 20, width: 50 }])
  })
})

it("converts scaled points to big points with unit, magnification and offset", () => {
  expect(synctexToBigPoints(65781.76, 1, 1000, 0)).toBeCloseTo(1)
  expect(synctexToBigPoints(65781.76, 2, 500, 65781.76)).toBeCloseTo(2)
})

it.each([
  ["/home/u/paper/sec/a.tex", "/home/u/paper", "sec/a.tex"],
  ["/home/u/paper/./sec/a.tex", "/home/u/paper/", "sec/a.tex"],
  ["/home/u/paper/sec/a.tex", "/home/u/Paper", null],
  ["/home/u/paper", "/home/u/paper", null],
  ["./sec/a.tex", "/home/u/paper", "sec/a.tex"],
  ["../x.tex", "/home/u/paper", null],
  ["C:\\proj\\main.tex", "C:/proj", "main.tex"],
  ["\\\\server\\share\\p\\a.tex", "//server/share/p", "a.tex"],
  ["/usr/share/texlive/article.cls", "/home/u/paper", null],
])("maps the input %s under %s to %s", (input, root, expected) => {
  expect(synctexInputToRelPath(input, root)).toBe(expected)
})
