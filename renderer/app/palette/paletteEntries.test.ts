import { describe, expect, it } from "vitest"
import type { LibraryPaper } from "../../core/engine/libraryPaper"
import { moveCursor, paletteEntries } from "./paletteEntries"

const paper = (id: string, fields: Partial<LibraryPaper>): LibraryPaper => ({
  id,
  title: "",
  authors: "",
  year: 0,
  venue: "",
  type: "Journal",
  tags: [],
  read: false,
  citedIn: 0,
  doi: "",
  abstract: "",
  pdf: false,
  saved: true,
  ...fields,
})

const papers = [
  paper("p1", { title: "Going deeper with convolutions", year: 2015 }),
  paper("p2", { title: "Attention", authors: "A. Gomez" }),
  paper("p3", { title: "Sparse", venue: "Proc. of Ergo" }),
  paper("p4", { title: "Nothing here" }),
  paper("p5", { title: "Dense", abstract: "we GO further" }),
  ...Array.from({ length: 10 }, (_, i) => paper(`x${i}`, { title: `Go board ${i}` })),
]

describe("paletteEntries", () => {
  it("lists the six commands and no papers for an empty query", () => {
    expect(paletteEntries("   ", papers).map((e) => e.id)).toEqual([
      "nav-plan",
      "nav-references",
      "nav-venues",
      "nav-workspace",
      "import",
      "settings",
    ])
  })

  it("matches 'go' against command labels and every paper field, at most 8 papers", () => {
    const entries = paletteEntries(" GO ", papers)
    expect(entries.slice(0, 4).map((e) => e.id)).toEqual(["nav-plan", "nav-references", "nav-venues", "nav-workspace"])
    const found = entries.slice(4)
    expect(found.map((e) => e.id)).toEqual([
      "paper-p1",
      "paper-p2",
      "paper-p3",
      "paper-p5",
      "paper-x0",
      "paper-x1",
      "paper-x2",
      "paper-x3",
    ])
    expect(found[0]).toMatchObject({ label: "Going deeper with convolutions", hint: "2015" })
    expect(found[1].hint).toBeUndefined()
  })

  it("searches no papers for one character", () => {
    expect(paletteEntries("g", papers).every((e) => e.kind === "command")).toBe(true)
  })

  it("has no Reviews entry and gives the workspace the hint Ctrl+5", () => {
    expect(paletteEntries("review", []).length).toBe(0)
    expect(paletteEntries("workspace", [])).toEqual([
      { kind: "command", id: "nav-workspace", label: "Go to Workspace", hint: "Ctrl+5" },
    ])
  })
})

describe("moveCursor", () => {
  it.each([
    [0, "ArrowDown", 3, 1],
    [2, "ArrowDown", 3, 2],
    [0, "ArrowUp", 3, 0],
    [0, "ArrowDown", 0, 0],
  ] as const)("from %i with %s over %i entries goes to %i", (cursor, key, count, expected) =>
    expect(moveCursor(cursor, key, count)).toBe(expected),
  )
})
