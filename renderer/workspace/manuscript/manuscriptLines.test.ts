import { describe, expect, it } from "vitest"
import { namedBibliography, outlineLabel, parseOutlineEntries, resolveIncludeTarget } from "./manuscriptLines"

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

it("finds includes, headings with their depths, short titles and 1-based lines, and the turns of the matter", () => {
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
    "\\chapter[Short {with] brace}]",
    "  {A long title over two lines}",
    "\\begin{lstlisting}",
    "\\section{An example, not a heading}",
    "\\end{lstlisting}",
    "\\appendix",
    "\\addchap{Glossary}",
    "% \\section{Commented out}",
    "\\sectionmark{Not a heading}",
  ].join("\n")
  expect(parseOutlineEntries(text)).toEqual([
    { kind: "heading", label: "Intro", depth: 0, line: 2, heading: "section", numbered: true },
    { kind: "heading", label: "Starred", depth: 1, line: 3, heading: "subsection", numbered: false },
    { kind: "heading", label: "The nested title", depth: 2, line: 4, heading: "subsubsection", numbered: true },
    { kind: "include", target: "chapters/a", line: 6 },
    { kind: "include", target: "b", line: 9 },
    { kind: "heading", label: "Short with] brace", depth: -1, line: 10, heading: "chapter", numbered: true },
    { kind: "matter", matter: "appendix", line: 15 },
    { kind: "heading", label: "Glossary", depth: -1, line: 16, heading: "chapter", numbered: false },
  ])
})

it.each([
  [
    "\\texorpdfstring gives its PDF form",
    'Einstellung der \\texorpdfstring{Seitenauf"|teilung}{Seitenaufteilung}',
    "Einstellung der Seitenaufteilung",
  ],
  [
    "the TeX logos are spelled out, a user's \\latex too",
    "Writing with \\LaTeX{} and \\latex\\ in \\TeX",
    "Writing with LaTeX and LaTeX in TeX",
  ],
  [
    "a macro gives the words of its argument",
    "The \\Class{scrbook} and \\textbf{\\emph{bold}} ones",
    "The scrbook and bold ones",
  ],
  ["marks and notes go", "Results\\label{sec:r}\\footnote{See \\cite{x}.} \\protect\\index{r}", "Results"],
  [
    "TeX's characters, quotes and dashes",
    "Q\\&A~on ``pages'' 1--2 --- \\$5, 50\\% % a comment",
    "Q&A on “pages” 1–2 — $5, 50%",
  ],
])("a heading's outline label: %s", (_, tex, label) => expect(outlineLabel(tex)).toBe(label))

describe("namedBibliography", () => {
  it.each([
    [
      "a thesis's folder of references, from the main file's folder",
      "thesis/main.tex",
      "\\bibliography{References/references}",
      { path: "thesis/References/references.bib" },
    ],
    [
      "the first of several, past a commented one and the style",
      "main.tex",
      "% \\bibliography{old}\n\\bibliographystyle{plain}\n\\bibliography{ refs , more}",
      { path: "refs.bib" },
    ],
    [
      "biblatex's resource with its options",
      "main.tex",
      "\\addbibresource[label=main]{sources/library.bib}",
      { path: "sources/library.bib" },
    ],
    [
      "one outside the project, named as written",
      "main.tex",
      "\\bibliography{../../shared/all}",
      { outside: "../../shared/all.bib" },
    ],
    ["none named", "main.tex", "\\begin{thebibliography}{9}\n\\end{thebibliography}", null],
    ["one made by a macro", "main.tex", "\\bibliography{\\jobname}", null],
  ])("%s", (_, main, text, expected) => expect(namedBibliography(text, main)).toEqual(expected))
})
