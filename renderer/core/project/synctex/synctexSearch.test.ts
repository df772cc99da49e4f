import { spawnSync } from "node:child_process"
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs"
import { tmpdir } from "node:os"
import { join } from "node:path"
import { fileURLToPath } from "node:url"
import { gunzipSync } from "node:zlib"
import { describe, expect, it } from "vitest"
import { parseSynctex, SYNCTEX_SP_PER_BP } from "./parseSynctex"
import { synctexForwardLookup, synctexReverseLookup } from "./synctexSearch"

// ../../../reader/fixtures/paper was compiled once with `pdflatex -synctex=1 main.tex` in /tmp/fenk-fixture/paper: main.tex
// pulls in sec/method.tex, whose last paragraph falls on page 2; SyncTeX also lists the class and package files.
const FIXTURE_ROOT = "/tmp/fenk-fixture/paper"
const fixture = parseSynctex(
  gunzipSync(
    readFileSync(fileURLToPath(import.meta.resolve("../../../reader/fixtures/paper/main.synctex.gz"))),
  ).toString("utf8"),
)!

const sp = (bp: number) => String(Math.round(bp * SYNCTEX_SP_PER_BP))
const index = (...lines: string[]) => parseSynctex([...lines, "Postamble:"].join("\n"))!

describe("reverse search", () => {
  const small = index(
    "Input:1:/p/main.tex",
    "Input:2:/usr/share/article.cls",
    "{1",
    `x1,10:${sp(500)},${sp(98)}`, // 2 pt above and 400 pt beside (100, 100): score 2400
    `x1,11:${sp(100)},${sp(103)}`, // 3 pt straight below: score 3000
    `x1,12:${sp(300)},${sp(200)}`,
    `x1,13:${sp(300)},${sp(200)}`, // the same score as line 12, later in the file
    `x2,50:${sp(50)},${sp(300)}`,
    `x1,14:${sp(50)},${sp(310)}`,
    "}1",
    "{2",
    `[1,20:${sp(10)},${sp(10)}:1,1,0`,
    `(1,21:${sp(10)},${sp(400)}:1,1,0`,
    "}2",
  )

  // Two columns side by side: a line of the project's file on the left, and on the right a line of the
  // bibliography that the build folder holds, whose baseline lies nearer to the click.
  const columns = index(
    "Input:1:/p/main.tex",
    "Input:2:/build/main.bbl",
    "{1",
    `[1,1:${sp(72)},${sp(720)}:${sp(468)},${sp(648)},0`,
    `[1,5:${sp(72)},${sp(720)}:${sp(228)},${sp(648)},0`,
    `(1,7:${sp(72)},${sp(200)}:${sp(228)},${sp(7)},${sp(2)}`,
    `g1,7:${sp(72)},${sp(200)}`,
    `x1,7:${sp(150)},${sp(200)}`,
    ")",
    "]",
    `[2,1:${sp(312)},${sp(720)}:${sp(228)},${sp(648)},0`,
    `(2,3:${sp(312)},${sp(198)}:${sp(228)},${sp(7)},${sp(2)}`,
    `x2,3:${sp(330)},${sp(198)}`,
    ")",
    "]",
    "]",
    "}1",
  )

  it.each([
    ["the line of the column clicked in", 150, 197, { relFile: "main.tex", line: 7 }],
    ["between the lines of a column, that column's nearest line", 100, 180, { relFile: "main.tex", line: 7 }],
    ["the other column's line, outside the project", 350, 197, { unmapped: true }],
  ])("answers %s, however near the other column's records lie", (_, x, y, expected) =>
    expect(synctexReverseLookup(columns, "/p", 1, x, y)).toEqual(expected),
  )

  it.each([
    ["the vertical distance weighs a thousand times more", 1, 100, 100, { relFile: "main.tex", line: 10 }],
    ["equal scores keep the first record in the file", 1, 300, 200, { relFile: "main.tex", line: 12 }],
    ["a sheet of boxes answers the nearest box", 2, 10, 390, { relFile: "main.tex", line: 21 }],
    ["the nearest record outside the project is unmapped", 1, 50, 300, { unmapped: true }],
    ["a page without a sheet is unmapped", 9, 10, 10, { unmapped: true }],
  ])("%s", (_, page, x, y, expected) => {
    expect(synctexReverseLookup(small, "/p", page, x, y)).toEqual(expected)
  })
})

describe("forward search", () => {
  const lines = index(
    "Input:1:/p/main.tex",
    "Unit:1",
    "{1",
    `x1,14:${sp(10)},${sp(140)}:${sp(5)}`,
    `x1,10:${sp(10)},${sp(100)}:${sp(5)},${sp(7)},${sp(2)}`,
    "}1",
  )

  it("answers the first record of the line in big points", () => {
    const found = synctexForwardLookup(lines, "/p", "main.tex", 10)
    expect(found).toMatchObject({ page: 1 })
    const { hBp, vBp, wBp, heightBp, depthBp } = found as Record<string, number>
    expect([hBp, vBp, wBp, heightBp, depthBp].map(Math.round)).toEqual([10, 100, 5, 7, 2])
  })

  it("answers the nearest recorded line, the first in the file on a tie", () => {
    expect(synctexForwardLookup(lines, "/p", "main.tex", 12)).toMatchObject({ vBp: expect.closeTo(140, 3) })
  })

  it("answers unmapped for a file the index does not list", () => {
    expect(synctexForwardLookup(lines, "/p", "other.tex", 10)).toEqual({ unmapped: true })
  })
})

// ../../../reader/fixtures/columns was compiled once with `latexmk -pdf -synctex=1 -outdir=/tmp/fenk-fixture/columns-build
// main.tex` in /tmp/fenk-fixture/columns: two columns, whose last page holds the bibliography, read from the
// build folder, in the right column beside the text of the left one.
describe("a two-column document whose bibliography lies in the build folder", () => {
  const columns = parseSynctex(
    gunzipSync(
      readFileSync(fileURLToPath(import.meta.resolve("../../../reader/fixtures/columns/main.synctex.gz"))),
    ).toString("utf8"),
  )!
  // What `synctex edit -o 3:x:y:main.pdf` answers for the same points.
  it.each([
    [160, 190, { relFile: "main.tex", line: 134 }],
    [280, 190, { relFile: "main.tex", line: 135 }],
    [160, 90, { relFile: "main.tex", line: 132 }],
    [400, 90, { relFile: "main.tex", line: 162 }],
    [400, 190, { unmapped: true }], // main.bbl line 4
  ])("page 3 at (%i, %i) leads where SyncTeX's own tool leads", (x, y, expected) =>
    expect(synctexReverseLookup(columns, "/tmp/fenk-fixture/columns", 3, x, y)).toEqual(expected),
  )
})

describe("a document compiled by pdflatex", () => {
  it.each([
    ["main.tex", 5, 1],
    ["sec/method.tex", 2, 1],
    ["sec/method.tex", 6, 2],
    ["main.tex", 13, 3],
    ["main.tex", 15, 3],
  ])("forward %s:%i lands on page %i and reverse search leads back", (relPath, line, page) => {
    const found = synctexForwardLookup(fixture, FIXTURE_ROOT, relPath, line)
    expect(found).toMatchObject({ page })
    const { hBp, vBp } = found as { hBp: number; vBp: number }
    expect(synctexReverseLookup(fixture, FIXTURE_ROOT, page, hBp + 1, vBp - 2)).toEqual({ relFile: relPath, line })
  })

  it("lists the class among its inputs but never answers with it", () => {
    expect([...fixture.inputs.values()].some((path) => path.endsWith("article.cls"))).toBe(true)
    expect(synctexForwardLookup(fixture, FIXTURE_ROOT, "article.cls", 1)).toEqual({ unmapped: true })
    expect(synctexReverseLookup(fixture, "/somewhere/else", 1, 100, 100)).toEqual({ unmapped: true })
  })
})

describe("reverse search on a paragraph's first word, in a document pdfTeX builds now", { timeout: 60_000 }, () => {
  it("leads to the word's own line, not the blank line that ends the paragraph", () => {
    const folder = mkdtempSync(join(tmpdir(), "fenk-synctex-"))
    try {
      const lines = [
        "\\documentclass{article}",
        "\\begin{document}",
        "\\section{Introduction}",
        "Quokkas smile at dawn while the wallabies hop about the grassy plain",
        "and the sun rises over the hills where the quokkas keep on smiling.",
        "",
        "Numbats dig at noon while the wombats sleep in their burrows below",
        "the red earth and the dingoes watch them from the shade of the gums.",
        "",
        "\\end{document}",
      ]
      writeFileSync(join(folder, "main.tex"), lines.join("\n"))
      spawnSync("pdflatex", ["-synctex=-1", "-interaction=nonstopmode", "main.tex"], { cwd: folder })
      const index = parseSynctex(readFileSync(join(folder, "main.synctex"), "utf8"))!
      // Where the PDF shows each word, in points from the page's top-left corner, as a double click reports it.
      const boxes = spawnSync("pdftotext", ["-bbox", "main.pdf", "-"], { cwd: folder, encoding: "utf8" }).stdout
      const centre = (word: string) => {
        const box = new RegExp(`xMin="([\\d.]+)" yMin="([\\d.]+)" xMax="([\\d.]+)" yMax="([\\d.]+)">${word}<`).exec(
          boxes,
        )!
        const [xMin, yMin, xMax, yMax] = box.slice(1).map(Number)
        return [(xMin + xMax) / 2, (yMin + yMax) / 2] as const
      }
      for (const [word, line] of [
        ["Quokkas", 4],
        ["Numbats", 7],
        ["smiling.", 5],
      ] as const)
        expect(synctexReverseLookup(index, folder, 1, ...centre(word)), word).toEqual({ relFile: "main.tex", line })
    } finally {
      rmSync(folder, { recursive: true, force: true })
    }
  })
})
