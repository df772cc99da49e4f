import { describe, expect, it } from "vitest"
import { paneLayout, previewKind, type PaneView } from "./paneView"

describe("pane view", () => {
  it.each([
    ["split", true, { writing: true, output: "side" }],
    ["editor", true, { writing: true, output: "none" }],
    ["pdf", true, { writing: false, output: "full" }],
    // Without output the reading-only view must not leave the user with an empty window.
    ["pdf", false, { writing: true, output: "none" }],
    ["split", false, { writing: true, output: "none" }],
  ] as const)("%s with output %s", (view: PaneView, hasOutput, expected) => {
    expect(paneLayout(view, hasOutput)).toEqual(expected)
  })

  it("keeps a version or reference tab on show in the reading view, the output beside it", () => {
    expect(paneLayout("pdf", true, true)).toEqual({ writing: true, output: "side" })
    expect(paneLayout("editor", true, true)).toEqual({ writing: true, output: "none" })
  })

  it.each([
    [{ log: true, markdown: false, pdf: true }, "compile-log"],
    [{ log: false, markdown: true, pdf: true }, "markdown"],
    [{ log: false, markdown: false, pdf: true }, "compiled-pdf"],
    [{ log: false, markdown: false, pdf: false }, "none"],
  ])("tells the assistant the output side shows %o", (shown, kind) => expect(previewKind(shown)).toBe(kind))
})
