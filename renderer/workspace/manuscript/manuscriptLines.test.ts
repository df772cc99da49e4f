import { describe, expect, it } from "vitest"
import { parseOutlineEntries, resolveIncludeTarget } from "./manuscriptLines"

describe("resolveIncludeTarget", () => {
  it.each([
    ["a target without extension at the root gets .tex", "main.tex", "chapters/intro", "chapters/intro.tex"],
    [
      "a main file in a folder reads from that folder",
      "thesis/main.tex",
      "chapters/intro",
      "thesis/chapters/intro.tex",
    ],
    ["an extension is kept", "main.tex", " fig/plot.pgf ", "fig/plot.pgf"],
    ["a parent step inside the project is followed", "thesis/main.tex", "../intro", "intro.tex"],
    ["a climb above the root is ignored", "main.tex", "../secrets", null],
    ["a climb from a folder past the root is ignored", "ch/all.tex", "../../x", null],
    ["an absolute target is ignored", "main.tex", "/home/ada/.ssh/id", null],
    ["a Windows drive is ignored", "main.tex", "C:\\notes", null],
    ["a home-relative target is ignored", "main.tex", "~/notes", null],
    ["an empty target names nothing", "main.tex", "  ", null],
  ])("%s", (_, from, target, expected) => expect(resolveIncludeTarget(from, target)).toBe(expected))
})

it("finds includes and headings with their depths and 1-based lines", () => {
  const text = [
    "\\documentclass{article}",
    "  \\section{Intro}",
    "\\subsection*{Starred}",
    "\\subsubsection{The \\emph{nested} title}",
    "\\section{   }",
    " \\input { chapters/a } % trailing text",
    "\\include{}",
    "text \\input{not-at-start}",
    "\\subfile{b}",
  ].join("\n")
  expect(parseOutlineEntries(text)).toEqual([
    { kind: "heading", label: "Intro", depth: 0, line: 2 },
    { kind: "heading", label: "Starred", depth: 1, line: 3 },
    { kind: "heading", label: "The \\emph{nested} title", depth: 2, line: 4 },
    { kind: "include", target: "chapters/a", line: 6 },
    { kind: "include", target: "b", line: 9 },
  ])
})
