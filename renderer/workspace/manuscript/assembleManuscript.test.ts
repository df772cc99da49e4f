import { describe, expect, it } from "vitest"
import {
  assembleManuscript,
  reachedPaths,
  segmentShownText,
  spliceSegmentEdit,
  type AssembledManuscript,
} from "./assembleManuscript"
import { segmentMatchOf, virtualLineOf } from "./manuscriptPositions"

const from = (files: Record<string, string>) => (path: string) => files[path]

// Each segment as "path:source text", which shows both where it came from and what it holds.
const shown = (assembled: AssembledManuscript, files: Record<string, string>) =>
  assembled.segments.map((s) => `${s.path}:${files[s.path].slice(s.sourceStart, s.sourceEnd)}`)

describe("assembleManuscript", () => {
  it("splices included files after their include lines, which stay", () => {
    const files = {
      "main.tex": "Top\n\\input{ch/a}\nMiddle\n\\include{ch/b}\nEnd\n",
      "ch/a.tex": "A1\n\\input{ch/c}\nA2\n",
      "ch/c.tex": "C\n",
      "ch/b.tex": "B\n",
    }
    const assembled = assembleManuscript("main.tex", from(files))
    expect(shown(assembled, files)).toEqual([
      "main.tex:Top\n\\input{ch/a}\n",
      "ch/a.tex:A1\n\\input{ch/c}\n",
      "ch/c.tex:C\n",
      "ch/a.tex:A2\n",
      "main.tex:Middle\n\\include{ch/b}\n",
      "ch/b.tex:B\n",
      "main.tex:End\n",
    ])
    expect(assembled.text).toBe("Top\n\\input{ch/a}\nA1\n\\input{ch/c}\nC\nA2\nMiddle\n\\include{ch/b}\nB\nEnd\n")
    for (const s of assembled.segments)
      expect(assembled.text.slice(s.virtualStart, s.virtualEnd)).toBe(
        files[s.path as keyof typeof files].slice(s.sourceStart, s.sourceEnd),
      )
  })

  it.each([
    [
      "a file including itself is spliced once, its include kept as text",
      { "main.tex": "M\n\\input{main}\nN" },
      ["main.tex:M\n\\input{main}\nN"],
    ],
    [
      "a cycle through another file stops",
      { "main.tex": "M\n\\input{a}\n", "a.tex": "A\n\\input{main}\nA2\n" },
      ["main.tex:M\n\\input{a}\n", "a.tex:A\n\\input{main}\nA2\n"],
    ],
    [
      "a file included by two chapters is spliced twice",
      { "main.tex": "\\input{a}\n\\input{b}\n", "a.tex": "\\input{s}\n", "b.tex": "\\input{s}\n", "s.tex": "S\n" },
      [
        "main.tex:\\input{a}\n",
        "a.tex:\\input{s}\n",
        "s.tex:S\n",
        "main.tex:\\input{b}\n",
        "b.tex:\\input{s}\n",
        "s.tex:S\n",
      ],
    ],
    [
      "a missing file and a target outside the root stay as text",
      { "main.tex": "M\n\\input{gone}\n\\input{../../etc/passwd}\nN", "../../etc/passwd": "root:x" },
      ["main.tex:M\n\\input{gone}\n\\input{../../etc/passwd}\nN"],
    ],
  ])("%s", (_, files: Record<string, string>, expected) =>
    expect(shown(assembleManuscript("main.tex", from(files)), files)).toEqual(expected),
  )

  it("reads a nested include from the main file's folder, where TeX runs, not from the including file's", () => {
    const files = {
      "thesis.tex": "\\include{chapter/chapter}\n",
      "chapter/chapter.tex": "\\chapter{One}\n\\input{chapter/intro}\n",
      "chapter/intro.tex": "Intro\n",
      "chapter/chapter/intro.tex": "Not read by TeX\n",
    }
    expect(shown(assembleManuscript("thesis.tex", from(files)), files)).toEqual([
      "thesis.tex:\\include{chapter/chapter}\n",
      "chapter/chapter.tex:\\chapter{One}\n\\input{chapter/intro}\n",
      "chapter/intro.tex:Intro\n",
    ])
  })

  it("says where an include names a file that is gone, and leaves alone one not known to be gone", () => {
    const files = { "main.tex": "Top\n\\include{ch/gone}\nMiddle\n\\input{glyphtounicode}\nEnd\n" }
    const assembled = assembleManuscript("main.tex", from(files), (_path, line) => line.includes("\\include"))
    expect(shown(assembled, files)).toEqual([
      "main.tex:Top\n\\include{ch/gone}\n",
      "main.tex:Middle\n\\input{glyphtounicode}\nEnd\n",
    ])
    expect(assembled.missing).toEqual([{ path: "ch/gone.tex", after: 0 }])
    expect(assembled.text).toBe(files["main.tex"])
  })

  it("is empty when the main file is not available", () => {
    expect(assembleManuscript("main.tex", from({}))).toEqual({ text: "", segments: [] })
  })
})

describe("spliceSegmentEdit", () => {
  // Typing into the view: each keystroke goes to the segment's file at the segment's place, and the view is
  // assembled again from the files before the next keystroke, as the continuous view does.
  function type(files: Record<string, string>, segmentIndex: number, at: number, text: string) {
    for (const char of text) {
      const segment = assembleManuscript("main.tex", from(files)).segments[segmentIndex]
      files[segment.path] = spliceSegmentEdit(files[segment.path], segment, [{ from: at, to: at, insert: char }])
      at++
    }
  }

  it("changes only the stretch of the edited segment's file", () => {
    const files = { "main.tex": "Intro\n\\input{a}\nOutro\n", "a.tex": "Alpha\nBeta\n" }
    const [, chapter] = assembleManuscript("main.tex", from(files)).segments
    expect(spliceSegmentEdit(files["a.tex"], chapter, [{ from: 6, to: 10, insert: "Gamma" }])).toBe("Alpha\nGamma\n")
    const [intro, , outro] = assembleManuscript("main.tex", from(files)).segments
    expect(spliceSegmentEdit(files["main.tex"], outro, [{ from: 0, to: 5, insert: "End" }])).toBe(
      "Intro\n\\input{a}\nEnd\n",
    )
    // The include line itself is the main file's text: commented out, its chapter goes from the view.
    expect(spliceSegmentEdit(files["main.tex"], intro, [{ from: 6, to: 6, insert: "%" }])).toBe(
      "Intro\n%\\input{a}\nOutro\n",
    )
  })

  it("neither duplicates nor loses text when a typed include splits the segment being edited", () => {
    const files: Record<string, string> = { "main.tex": "Intro\nOutro\n", "b.tex": "Bee\n" }
    type(files, 0, 5, "\n\\input{b}")
    expect(files["main.tex"]).toBe("Intro\n\\input{b}\nOutro\n")
    expect(shown(assembleManuscript("main.tex", from(files)), files)).toEqual([
      "main.tex:Intro\n\\input{b}\n",
      "b.tex:Bee\n",
      "main.tex:Outro\n",
    ])
    // The text after the new include is now the third segment; typing there lands after the include line.
    type(files, 2, 5, "!")
    expect(files).toEqual({ "main.tex": "Intro\n\\input{b}\nOutro!\n", "b.tex": "Bee\n" })
  })

  it("keeps a line typed under an include line on a line of its own, the include line whole", () => {
    const files: Record<string, string> = {
      "main.tex": "Top\n\\include{a}\n\\include{b}\n",
      "a.tex": "A\n",
      "b.tex": "B\n",
    }
    const assembled = assembleManuscript("main.tex", from(files))
    const shownTexts = assembled.segments.map((s) =>
      segmentShownText(assembled.text.slice(s.virtualStart, s.virtualEnd), s.endsAtInclude === true),
    )
    // No empty line shows under an include line: its line end is the file's, kept behind what is typed.
    expect(shownTexts).toEqual(["Top\n\\include{a}", "A\n", "\\include{b}", "B\n"])
    type(files, 0, shownTexts[0].length, "\nHello")
    expect(files["main.tex"]).toBe("Top\n\\include{a}\nHello\n\\include{b}\n")
  })

  it("applies several changes of one transaction from the last to the first", () => {
    const files = { "main.tex": "x\n\\input{a}\n", "a.tex": "one two\n" }
    const [, chapter] = assembleManuscript("main.tex", from(files)).segments
    const changes = [
      { from: 0, to: 3, insert: "1" },
      { from: 4, to: 7, insert: "2" },
    ]
    expect(spliceSegmentEdit(files["a.tex"], chapter, changes)).toBe("1 2\n")
  })
})

describe("virtualLineOf", () => {
  const files = { "main.tex": "Title\n\\input{a}\nEnd\n", "a.tex": "A1\nA2\n" }
  const assembled = assembleManuscript("main.tex", from(files))
  it.each([
    ["a chapter's second line", "a.tex", 2, 4],
    ["the main file's line after the include", "main.tex", 3, 5],
    ["an include line shows where it stands", "main.tex", 2, 2],
    ["line 0 is nowhere", "main.tex", 0, null],
    ["a line past the file's end is nowhere", "a.tex", 4, null],
  ])("%s", (_, path, line, expected) =>
    expect(virtualLineOf(assembled, path, files[path as keyof typeof files], line)).toBe(expected),
  )
})

describe("segmentMatchOf", () => {
  const files = { "main.tex": "Title here\n\\input{a}\nEnd", "a.tex": "A1 quokka\nA2\n" }
  const assembled = assembleManuscript("main.tex", from(files))
  it.each([
    ["a match in a chapter selects within its segment", "a.tex", [1, 3, 9], { index: 1, anchor: 3, head: 9 }],
    ["a match in the main file after the include", "main.tex", [3, 0, 3], { index: 2, anchor: 0, head: 3 }],
    ["columns past the line's end stop at it", "main.tex", [1, 6, 99], { index: 0, anchor: 6, head: 10 }],
    ["the end of a file without a final line feed", "main.tex", [3, 3, 3], { index: 2, anchor: 3, head: 3 }],
    ["a match on an include line selects it there", "main.tex", [2, 1, 6], { index: 0, anchor: 12, head: 17 }],
    ["a line past the file's end", "a.tex", [4, 0, 1], null],
  ])("%s", (_, path, [line, column, endColumn], expected) =>
    expect(segmentMatchOf(assembled, path, files[path as keyof typeof files], { line, column, endColumn })).toEqual(
      expected,
    ),
  )
})

describe("reachedPaths", () => {
  it("follows the include lines as they stand, through cycles, and not a commented-out one", () => {
    const files = {
      "main.tex": "\\include{ch/a}\n%\\include{ch/b}\n\\input{ch/missing}\n",
      "ch/a.tex": "\\input{ch/c}\n",
      "ch/c.tex": "\\input{ch/a}\n",
      "ch/b.tex": "B\n",
    }
    expect([...reachedPaths("main.tex", from(files))]).toEqual(["main.tex", "ch/a.tex", "ch/missing.tex", "ch/c.tex"])
  })
})
