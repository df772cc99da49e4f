import { describe, expect, it } from "vitest"
import { offersViewSwitch, paneLayout, previewKind, type PaneView, roomForWriting } from "./paneView"

describe("pane view", () => {
  it.each([
    ["split", "readable", { writing: true, output: "side" }],
    ["editor", "readable", { writing: true, output: "none" }],
    ["pdf", "readable", { writing: false, output: "full" }],
    // Without output the reading-only view must not leave the user with an empty window.
    ["pdf", "none", { writing: true, output: "none" }],
    ["split", "none", { writing: true, output: "none" }],
    // A failed build's log alone offers no view switch: it shows beside the writing whatever view was chosen.
    ["pdf", "log", { writing: true, output: "side" }],
    ["editor", "log", { writing: true, output: "side" }],
  ] as const)("%s with %s output", (view: PaneView, output, expected) => {
    expect(paneLayout(view, output)).toEqual(expected)
  })

  it("offers the view switch only for a compiled PDF or a Markdown preview", () => {
    expect([offersViewSwitch("readable"), offersViewSwitch("log"), offersViewSwitch("none")]).toEqual([
      true,
      false,
      false,
    ])
  })

  it("keeps a version or reference tab on show in the reading view, the output beside it", () => {
    expect(paneLayout("pdf", "readable", true)).toEqual({ writing: true, output: "side" })
    expect(paneLayout("editor", "readable", true)).toEqual({ writing: true, output: "none" })
  })

  it.each([
    [{ log: true, markdown: false, pdf: true }, "compile-log"],
    [{ log: false, markdown: true, pdf: true }, "markdown"],
    [{ log: false, markdown: false, pdf: true }, "compiled-pdf"],
    [{ log: false, markdown: false, pdf: false }, "none"],
  ])("tells the assistant the output side shows %o", (shown, kind) => expect(previewKind(shown)).toBe(kind))
})

describe("room for writing beside the output", () => {
  const opened = { width: Number.POSITIVE_INFINITY, sidebarOpen: true }
  it.each([
    ["both fit", 820, opened, true, "fits"],
    ["a row opened too narrow folds the open sidebar", 700, opened, true, "fold-sidebar"],
    ["a row narrowing under the open sidebar folds it", 700, { width: 900, sidebarOpen: true }, true, "fold-sidebar"],
    ["with the sidebar folded, the output leaves", 700, { width: 650, sidebarOpen: false }, false, "output-away"],
    [
      "a sidebar the writer opens stays; the output leaves",
      700,
      { width: 940, sidebarOpen: false },
      true,
      "output-away",
    ],
    ["a hidden tab measures nothing", 0, opened, true, "fits"],
  ] as const)("%s", (_, width, was, sidebarOpen, step) => expect(roomForWriting(width, was, sidebarOpen)).toBe(step))
})
