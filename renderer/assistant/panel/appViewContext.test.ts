import { describe, expect, it } from "vitest"
import { truncateForContext } from "../contextText"
import { sanitizeViewContext } from "./appViewContext"

describe("the view context", () => {
  it.each([
    ["line ends and blanks", " a\r\nb \n", 1200, "a\nb"],
    ["a text at the limit", "abcd", 4, "abcd"],
    ["a longer text", "abcdef", 4, "abcd... [truncated 2 chars]"],
  ])("truncateForContext: %s", (_, input, limit, expected) => expect(truncateForContext(input, limit)).toBe(expected))

  it("keeps known members, cuts long texts and drops what is empty, partial or not finite", () => {
    const context = sanitizeViewContext({
      surface: "workspace",
      secret: "not a member",
      workspace: {
        root: "/p",
        dirtyPaths: Array.from({ length: 25 }, (_, i) => `f${i}.tex`),
        preview: { kind: "markdown" },
        leftPanel: "",
      },
      editor: {
        relPath: "main.tex",
        cursor: { line: 3 },
        selection: { fromLine: 1, toLine: 2, chars: 1300, text: "x".repeat(1300) },
        visibleRange: { fromLine: 1, toLine: Infinity },
      },
      references: { selectedIds: [], selectedPaper: {} },
      review: { memo: "m".repeat(1300) },
    })
    expect(context).toEqual({
      surface: "workspace",
      workspace: { root: "/p", dirtyPaths: Array.from({ length: 20 }, (_, i) => `f${i}.tex`) },
      editor: {
        relPath: "main.tex",
        selection: { fromLine: 1, toLine: 2, chars: 1300, text: `${"x".repeat(1200)}... [truncated 100 chars]` },
      },
      review: { memo: `${"m".repeat(1200)}... [truncated 100 chars]` },
    })
  })

  it.each([
    ["an unknown surface", { surface: "venues" }],
    ["no object", "workspace"],
  ])("gives no context for %s", (_, raw) => expect(sanitizeViewContext(raw)).toBeNull())

  it("needs both the file path and the title of a PDF", () => {
    expect(sanitizeViewContext({ surface: "pdf", pdf: { filePath: "/a.pdf", page: 2 } })).toEqual({ surface: "pdf" })
    expect(sanitizeViewContext({ surface: "pdf", pdf: { filePath: "/a.pdf", title: "A", page: 2 } })).toEqual({
      surface: "pdf",
      pdf: { filePath: "/a.pdf", title: "A", page: 2 },
    })
  })
})
