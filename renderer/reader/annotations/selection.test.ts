import { describe, expect, it } from "vitest"
import type { PaperAnnotation } from "./annotationStore"
import { joinCopiedPieces, type CopiedPiece } from "../pdf/copiedText"
import { annotationAtPoint, quoteText, selectionLines, toolbarAnchor } from "./selection"

const box = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom })

describe("selectionLines", () => {
  it.each([
    [
      "spans of one line merge, two lines stay two, top first",
      [box(10, 40, 50, 52), box(50, 41, 90, 53), box(10, 20, 80, 32)],
      [box(10, 20, 80, 32), box(10, 40, 90, 53)],
    ],
    ["a whole-block rectangle alone offers nothing", [box(0, 0, 500, 600)], []],
    ["slivers are dropped", [box(10, 10, 11, 30), box(10, 10, 40, 11), box(10, 10, 40, 22)], [box(10, 10, 40, 22)]],
  ])("%s", (_, rects, expected) => expect(selectionLines(rects, 1000)).toEqual(expected))
})

describe("annotationAtPoint", () => {
  const annotation = (id: string, rect: PaperAnnotation["rects"][number]): PaperAnnotation => ({
    annotation_id: id,
    paper_id: "p",
    page_no: 1,
    rects: [rect],
    quoted_text: "",
    note_text: "",
    color: "#FDE047",
  })
  const top = { l: 10, t: 10, r: 100, b: 20, coord_origin: "TOPLEFT" as const }
  const list = [
    annotation("a_first", top),
    annotation("a_later", { ...top, r: 50 }),
    annotation("pending-annotation-9", top),
    annotation("a_bottom", { l: 10, t: 700, r: 100, b: 710, coord_origin: "BOTTOMLEFT" }),
  ]
  it.each([
    ["two highlights under the point: the later one, pending ones skipped", 30, 15, "a_later"],
    ["only the first covers the point", 80, 15, "a_first"],
    ["bounds count", 100, 20, "a_first"],
    ["a bottom-left rectangle is measured from the page's foot", 50, 85, "a_bottom"],
    ["nothing there", 50, 50, null],
  ])("%s", (_, x, y, expected) => expect(annotationAtPoint(list, x, y, 792)).toBe(expected))
})

describe("toolbarAnchor", () => {
  const area = box(0, 0, 800, 600)
  // A drag from the left column's foot (below the area) into the right column's first line.
  const lines = [box(420, 60, 760, 72), box(20, 500, 380, 512), box(20, 590, 380, 602), box(20, 900, 380, 912)]
  it.each([
    ["where the drag ended, while it shows", box(600, 60, 600, 72), box(600, 60, 600, 72)],
    ["the last line that shows when the drag's end is out of view", box(600, 1300, 600, 1312), box(20, 590, 380, 602)],
    ["the last line that shows when the drag ended outside text", null, box(20, 590, 380, 602)],
  ])("%s", (_, end, expected) => expect(toolbarAnchor(end, lines, area)).toEqual(expected))

  it("falls back to where the drag ended when nothing shows", () =>
    expect(toolbarAnchor(box(1, 900, 1, 912), [box(20, 900, 380, 912)], area)).toEqual(box(1, 900, 1, 912)))
})

describe("quoteText", () => {
  const line = (text: string, top: number): CopiedPiece => ({
    text,
    vertical: false,
    box: { left: 0, top, right: 8 * text.length, bottom: top + 10 },
  })
  it.each([
    ["lines of words are parted by a space", [line("the end", 0), line("of the line", 12)], "the end of the line"],
    ["spans of one line run on as they are", [line("vulputate a,", 0), line(" magna.", 0)], "vulputate a, magna."],
    ["a space that ends a line is not doubled", [line("end ", 0), line("of", 12)], "end of"],
    [
      "a word broken by a hyphen stays one word",
      [line("vulputate Inte-", 0), line("ger sapien", 12)],
      "vulputate Inte-ger sapien",
    ],
    ["Chinese lines join without a space", [line("种群变", 0), line("化。我们", 12)], "种群变化。我们"],
    ["Chinese then a word on the next line", [line("数据", 0), line("GPS", 12)], "数据 GPS"],
  ])("%s", (_, pieces, expected) => expect(quoteText(joinCopiedPieces(pieces))).toBe(expected))
})
