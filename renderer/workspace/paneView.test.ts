import { describe, expect, it } from "vitest"
import { isMarkdownPath, paneLayout, type PaneView } from "./paneView"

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

  it.each([
    ["notes/README.md", true],
    ["Paper.MARKDOWN", true],
    ["draft.md.bak", false],
    ["main.tex", false],
    ["md", false],
  ])("%s is Markdown: %s", (path, expected) => {
    expect(isMarkdownPath(path)).toBe(expected)
  })
})
