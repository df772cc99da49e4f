import { readFileSync } from "node:fs"
import { describe, expect, it } from "vitest"
import {
  outlineFilesOf,
  outlineItemsOf,
  focusedOutlineRow,
  numberOutline,
  outlineKey,
  visibleOutlineRows,
  type OutlineItem,
} from "./outline"

const items = (depths: number[], path = "main.tex"): OutlineItem[] =>
  depths.map((depth, i) => ({ label: "s" + i, depth, line: (i + 1) * 10, path }))

describe("numberOutline", () => {
  it.each([
    ["siblings and a nested item", [0, 1, 1, 2, 0], ["1", "1.1", "1.2", "1.2.1", "2"]],
    ["a subsection first counts its missing section as 0, as LaTeX prints it", [1, 1, 0], ["0.1", "0.2", "1"]],
    ["a skipped level counts as 0", [0, 2, 1], ["1", "1.0.1", "1.1"]],
    ["deeper counters restart under a new parent", [0, 1, 0, 1], ["1", "1.1", "2", "2.1"]],
  ])("%s", (_, depths, expected) => {
    expect(numberOutline(items(depths)).map((n) => n.number)).toEqual(expected)
  })

  it("marks an item with children when the next one listed is deeper", () => {
    expect(numberOutline(items([0, 1, 1, 0])).map((n) => n.hasChildren)).toEqual([true, false, false, false])
    const unlisted = items([0, 1, 0]).map((item, i) => (i === 1 ? { ...item, listed: false } : item))
    expect(numberOutline(unlisted).map((n) => n.hasChildren)).toEqual([false, false, false])
  })
})

describe("visibleOutlineRows", () => {
  const outline = items([0, 1, 2, 1, 0, 1])
  const numbers = numberOutline(outline)
  it.each([
    ["nothing collapsed shows all", [], [0, 1, 2, 3, 4, 5]],
    ["a section hides everything deeper up to the next section", [0], [0, 4, 5]],
    ["a subsection hides only its own children", [1], [0, 1, 3, 4, 5]],
    ["a collapsed leaf hides nothing", [2], [0, 1, 2, 3, 4, 5]],
    ["a collapsed item inside a collapsed section stays hidden", [0, 1], [0, 4, 5]],
  ])("%s", (_, collapsedIndexes, expected) => {
    const collapsed = new Set(collapsedIndexes.map((i) => outlineKey(outline[i])))
    expect(visibleOutlineRows(outline, numbers, collapsed)).toEqual(expected)
  })
})

describe("focusedOutlineRow", () => {
  const outline = [...items([0, 1], "main.tex"), ...items([0, 1], "sec/intro.tex")]
  const all = [0, 1, 2, 3]
  it.each([
    ["the last heading at or before the line", { relPath: "sec/intro.tex", fromLine: 25 }, all, 3],
    ["a line on the heading itself", { relPath: "main.tex", fromLine: 10 }, all, 0],
    ["the end line when there is no start line", { relPath: "main.tex", fromLine: 0, toLine: 20 }, all, 1],
    ["a hidden heading gives way to its visible parent", { relPath: "main.tex", fromLine: 25 }, [0, 2], 0],
    ["before the first heading there is none", { relPath: "main.tex", fromLine: 3 }, all, null],
    ["another file has none", { relPath: "other.tex", fromLine: 30 }, all, null],
  ])("%s", (_, focus, visible, expected) => expect(focusedOutlineRow(outline, visible, focus)).toBe(expected))
})

describe("outlineItemsOf", () => {
  const files: Record<string, string> = {
    "main.tex": "\\section{Intro}\n\\input{sec/method}\n\\input{missing}\n\\section*{End}\n\\section{}\n",
    "sec/method.tex": "\\subsection{Counting}\n\\input{sec/deeper}\n\\subsection{Results}\n",
    // Read from the main file's folder, as TeX reads it; and once only on a chain that comes back to it.
    "sec/deeper.tex": "\\subsection{Nested}\n\\input{sec/method}\n",
  }
  it("splices the headings of included files in place, however nested, skipping unknown files and cycles", () => {
    expect(
      outlineItemsOf("main.tex", (path) => files[path]).map(({ label, depth, line, path }) => ({
        label,
        depth,
        line,
        path,
      })),
    ).toEqual([
      { label: "Intro", depth: 0, line: 1, path: "main.tex" },
      { label: "Counting", depth: 1, line: 1, path: "sec/method.tex" },
      { label: "Nested", depth: 1, line: 1, path: "sec/deeper.tex" },
      { label: "Results", depth: 1, line: 3, path: "sec/method.tex" },
      { label: "End", depth: 0, line: 4, path: "main.tex" },
    ])
    expect(outlineFilesOf("main.tex", (path) => files[path])).toEqual([
      "main.tex",
      "sec/method.tex",
      "missing.tex",
      "sec/deeper.tex",
    ])
  })

  it("starts a thesis's outline at its parts and chapters, numbered as the book numbers them", () => {
    const thesis: Record<string, string> = {
      "thesis.tex":
        "\\documentclass{book}\n\\frontmatter\n\\chapter{Preface}\n\\mainmatter\n\\part{Theory}\n\\include{ch/one}\n" +
        "\\part{Practice}\n\\chapter[Trials]{Field trials in the rain}\n\\appendix\n\\chapter{Data}\n\\section{Tables}\n" +
        "\\chapter{Code}\n\\backmatter\n\\chapter*{Afterword}\n",
      "ch/one.tex": "\\chapter{Background}\n\\section{Models}\n\\subsubsection{Fine print}\n\\section*{Aside}\n",
    }
    const items = outlineItemsOf("thesis.tex", (path) => thesis[path])
    const numbers = numberOutline(items)
    expect(items.map(({ label, depth }, i) => [numbers[i].number, label, depth])).toEqual([
      ["", "Preface", 1],
      ["I", "Theory", 0],
      ["1", "Background", 1],
      ["1.1", "Models", 2],
      // A book numbers down to its subsections.
      ["", "Fine print", 4],
      ["", "Aside", 2],
      ["II", "Practice", 0],
      ["2", "Trials", 1],
      ["A", "Data", 1],
      ["A.1", "Tables", 2],
      ["B", "Code", 1],
      ["", "Afterword", 1],
    ])
  })

  it("lists what the PDF lists for real documents: short titles, unnumbered headings, lettered appendices", () => {
    const read = (path: string) => readFileSync(path, "latin1")
    const outline = (path: string) => {
      const items = outlineItemsOf(path, read)
      const numbers = numberOutline(items)
      return items.map((item, i) => `${numbers[i].number} ${item.label}`.trim())
    }
    const guide = "/usr/share/texlive/texmf-dist/source/latex/koma-script/doc/"
    // KOMA-Script's own guide: a title over two lines, a short title, and examples of headings in code listings.
    expect(outline(guide + "scrbookreportarticle-en.tex").slice(0, 6)).toEqual([
      "1 The Main Classes: scrbook, scrreprt, and scrartcl",
      "1.1 Abstract",
      "1.2 Table of Contents",
      "1.3 Headers and Footers Using Predefined Page Styles",
      "1.4 Book Structure",
      "1.5 Document Structure",
    ])
    expect(outline(guide + "typearea-de.tex")).toContain("1.4 Einstellung des Satzspiegels und der Seitenaufteilung")
    // Its example by-laws: an unnumbered preamble, then the appendix's sections.
    expect(outline("/usr/share/doc/texlive-doc/latex/koma-script/examples/scrjura-example-en.tex")).toEqual([
      "Preamble",
      "A Overview",
      "B Membership",
      "C Validity",
    ])
  })
  // The rows the outline shows, as "number label".
  const rows = (files: Record<string, string>) => {
    const items = outlineItemsOf("main.tex", (path) => files[path])
    const numbers = numberOutline(items)
    return visibleOutlineRows(items, numbers, new Set()).map((i) => `${numbers[i].number} ${items[i].label}`.trim())
  }
  const headings = "\\chapter{C}\n\\section{S}\n\\subsection{Sub}\n\\subsubsection{Subsub}\n"
  it.each([
    [
      "a report numbers down to subsections",
      { "main.tex": "\\documentclass{report}\n" + headings },
      ["1 C", "1.1 S", "1.1.1 Sub", "Subsub"],
    ],
    [
      "an article down to subsubsections",
      { "main.tex": "\\documentclass[a4paper]{article}\n" + headings.replace(/^.*\n/, "") },
      ["1 S", "1.1 Sub", "1.1.1 Subsub"],
    ],
    [
      "a class of the project's own with chapters as a report",
      { "main.tex": "\\documentclass{Classes/thesis}\n" + headings },
      ["1 C", "1.1 S", "1.1.1 Sub", "Subsub"],
    ],
    [
      "the depth the preamble sets, in a file it reads",
      {
        "main.tex": "\\documentclass{book}\n\\input{setup}\n" + headings,
        "setup.tex": "\\setcounter{secnumdepth}{3}\n",
      },
      ["1 C", "1.1 S", "1.1.1 Sub", "1.1.1.1 Subsub"],
    ],
    [
      "memoir's level names",
      { "main.tex": "\\documentclass{memoir}\n\\setsecnumdepth{chapter}\n" + headings },
      ["1 C", "S", "Sub", "Subsub"],
    ],
    [
      "a change in the middle: the headings after it unnumbered count nothing",
      {
        "main.tex":
          "\\documentclass{article}\n\\section{A}\n\\subsection{B}\n\\setcounter{secnumdepth}{1}\n\\subsection{C}\n" +
          "\\section{D}\n\\setcounter{secnumdepth}{2}\n\\subsection{E}\n",
      },
      ["1 A", "1.1 B", "C", "2 D", "2.1 E"],
    ],
    [
      "headings deeper than the tocdepth set where they stand are left out, and still counted",
      {
        "main.tex":
          "\\documentclass{article}\n\\section{A}\n\\subsection{B}\n\\setcounter{tocdepth}{1}\n\\subsection{C}\n" +
          "\\subsubsection{Hidden}\n\\setcounter{tocdepth}{3}\n\\subsection{D}\n",
      },
      ["1 A", "1.1 B", "1.3 D"],
    ],
    [
      "titles with the macros defined before them, in any file read before",
      {
        "main.tex":
          "\\documentclass{article}\n\\input{macros}\n\\section{\\name{} basics}\n\\renewcommand\\name{Paxos}\n" +
          "\\section{\\name\\ and \\later}\n\\providecommand{\\name}{Zab}\\def\\later{Later}\n\\section{\\name{} at \\later}\n",
        "macros.tex": "\\newcommand{\\name}{Raft}\n",
      },
      ["1 Raft basics", "2 Paxos and later", "3 Paxos at Later"],
    ],
  ])("numbers and lists what the PDF does: %s", (_, files, expected) => expect(rows(files)).toEqual(expected))

  it("is empty for a file whose text is unknown", () => expect(outlineItemsOf("gone.tex", () => undefined)).toEqual([]))
})
