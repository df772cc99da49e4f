import { describe, expect, it } from "vitest"
import {
  collectFilePaths,
  isMarkdownPath,
  isTexPath,
  newFilePath,
  pathBaseName,
  pathDirName,
  resolveCompileTarget,
} from "./manuscriptPaths"
import { agentEditRanges, agentPresenceLabel, sameWorkspacePath } from "./presenceLabels"

describe("path functions", () => {
  it.each([
    ["sections/intro.tex", "intro.tex", "sections"],
    ["C:\\paper\\main.tex", "main.tex", "C:\\paper"],
    ["sections/", "sections/", "sections"],
    ["main.tex", "main.tex", ""],
  ])("%s", (path, base, dir) => expect([pathBaseName(path), pathDirName(path)]).toEqual([base, dir]))

  it.each([
    ["notes/README.md", true, false],
    ["Paper.MARKDOWN", true, false],
    ["draft.md.bak", false, false],
    ["Main.TEX", false, true],
    ["main.tex.orig", false, false],
    ["md", false, false],
  ])("%s is Markdown: %s, TeX: %s", (path, markdown, tex) =>
    expect([isMarkdownPath(path), isTexPath(path)]).toEqual([markdown, tex]),
  )

  it.each([
    ["sections", "intro", "sections/intro.tex"],
    ["", "notes.md", "notes.md"],
    ["", "draft.", "draft..tex"],
  ])("new file %s + %s", (folder, name, path) => expect(newFilePath(folder, name)).toBe(path))

  it("takes a Markdown file over the chosen main file and collects files at any depth", () => {
    expect(resolveCompileTarget("a.md", "main.tex")).toEqual({ compileTarget: null, markdownTarget: "a.md" })
    expect(resolveCompileTarget("b.tex", null)).toEqual({ compileTarget: "b.tex", markdownTarget: null })
    const tree = [
      { path: "s", type: "dir" as const, children: [{ path: "s/a.tex", type: "file" as const }] },
      { path: "m.tex", type: "file" as const },
    ]
    expect([...collectFilePaths(tree)]).toEqual(["s/a.tex", "m.tex"])
  })
})

describe("presence", () => {
  const edit = { phase: "editing" as const, operation: "edit" as const, relPath: "a.tex", message: "", at: 0 }

  it("highlights the n-th occurrence and merges overlapping ranges to the later end", () => {
    const doc = "alpha\nbeta\nalpha\n"
    expect(agentEditRanges(doc, { ...edit, edits: [{ oldText: "alpha", newText: "ALPHA", occurrence: 2 }] })).toEqual([
      { from: 11, to: 16, fromLine: 3, toLine: 3, previewText: "ALPHA" },
    ])
    const merged = agentEditRanges("one two three", {
      ...edit,
      edits: [
        { oldText: "one two", newText: "1 2" },
        { oldText: "two three", newText: "2 3" },
      ],
    })
    expect(merged).toHaveLength(1)
    expect([merged[0].from, merged[0].to]).toEqual([0, 13])
  })

  it("labels marks and compares workspace paths", () => {
    expect(
      agentPresenceLabel({ kind: "reading", phase: "active", operation: "check", relPath: "a", message: "", at: 0 }),
    ).toBe("Review · checking")
    expect(agentPresenceLabel({ ...edit, phase: "success", agentLabel: "Scripted" })).toBe("Scripted · saved")
    expect([sameWorkspacePath("/a/", "/a"), sameWorkspacePath("/a", "/b"), sameWorkspacePath(undefined, "/b")]).toEqual(
      [true, false, true],
    )
  })
})
