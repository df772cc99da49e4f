import { describe, expect, it } from "vitest"
import {
  fitWidthScale,
  loadErrorText,
  pageShowing,
  pdfViewerCapabilities,
  wheelDeltaPx,
  wheelZoomFactor,
  zoomedScale,
} from "./pdfViewerModel"

describe("zoom", () => {
  it("steps in by 1.2 without rounding up to the maximum, and out down to the minimum", () => {
    const ins: number[] = []
    let scale = 1
    for (let i = 0; i < 9; i++) ins.push((scale = zoomedScale(scale, 1)))
    expect(ins.slice(0, 7).map((s) => +s.toFixed(7))).toEqual([1.2, 1.44, 1.728, 2.0736, 2.48832, 2.985984, 3.5831808])
    expect(ins.slice(7)).toEqual([4, 4])
    const outs: number[] = []
    scale = 1
    for (let i = 0; i < 6; i++) outs.push((scale = zoomedScale(scale, -1)))
    expect(outs.map((s) => +s.toFixed(4))).toEqual([0.8333, 0.6944, 0.5787, 0.4823, 0.4019, 0.4])
  })

  it.each([
    ["an 832-pixel area and 612-point pages", 612, 832, 800 / 612],
    ["an area narrower than the padding", 612, 20, null],
    ["no pages", 0, 832, null],
  ])("fits the width of %s", (_, widest, client, expected) => {
    expect(fitWidthScale(widest, client)).toBe(expected)
  })

  it("counts wheel lines as 16 pixels and pages as 400", () => {
    expect(wheelDeltaPx(3, 1)).toBe(48)
    expect(wheelDeltaPx(1, 2)).toBe(400)
    expect(wheelDeltaPx(-5, 0)).toBe(-5)
    expect(wheelZoomFactor(48)).toBeCloseTo(Math.exp(-0.096))
  })
})

it.each([
  [
    { kind: "file", path: "/a.pdf", paperId: "p1", title: "" },
    { annotations: true, workspace: true, streaming: false },
  ],
  [
    { kind: "file", path: "/a.pdf", paperId: null, title: "" },
    { annotations: false, workspace: true, streaming: false },
  ],
  [
    { kind: "bytes", data: null, title: "", growing: true },
    { annotations: false, workspace: false, streaming: true },
  ],
] as const)("derives what a source offers", (source, expected) => {
  expect(pdfViewerCapabilities(source)).toEqual(expected)
})

it.each([
  ["one page alone in view", 120, 280, 2],
  ["the page covering most of the view", 250, 450, 4],
  ["the first of two that cover as much", 55, 155, 1],
  ["a page not laid out skipped", 300, 320, 4],
  ["nothing, in a view past the pages", 600, 700, null],
])("the page showing: %s", (_, top, bottom, expected) => {
  const boxes = [{ top: 0, bottom: 100 }, { top: 110, bottom: 300 }, null, { top: 310, bottom: 500 }]
  expect(pageShowing(boxes, top, bottom)).toBe(expected)
})

it.each([
  ["an error's message", new Error("Invalid PDF structure."), "Invalid PDF structure."],
  [
    "a host's error text as it is",
    "path is outside the managed library store",
    "path is outside the managed library store",
  ],
  [
    "what pdf.js's password failure means",
    Object.assign(new Error("No password given"), { name: "PasswordException" }),
    "the file is protected by a password",
  ],
])("a failed load shows %s", (_, failure, expected) => expect(loadErrorText(failure)).toBe(expected))
