import { describe, expect, it } from "vitest"
import { namedBibliography, parseOutlineEntries, resolveIncludeTarget } from "./manuscriptLines"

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

it("finds includes, headings with their depths, short titles and 1-based lines, the turns of the matter, the class, the numbering depths and the macros defined", () => {
  const text = [
    "\\documentclass[11pt]{report}",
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
    "\\setcounter{secnumdepth}{ 1 }\\setcounter{tocdepth}{2} \\setsecnumdepth{subsection} % \\setcounter{tocdepth}{9}",
    "\\newcommand{\\name}{Raft} \\newcommand*\\sys[0]{Pa{x}os} \\renewcommand{\\cmd}[1]{#1} \\def\\tool{Coq}",
    "\\providecommand\\opt[1][x]{#1}\\def\\arg#1{#1} \\DeclareRobustCommand{\\long}{over",
    "two lines}",
    "\\begin{verbatim}\\newcommand{\\shown}{As an example}",
    "\\end{verbatim}",
  ].join("\n")
  const heading = (title: string, label: string, depth: number, line: number, kind: string, numbered: boolean) => ({
    kind: "heading",
    title,
    label,
    depth,
    line,
    heading: kind,
    numbered,
  })
  const macro = (name: string, body: string | null, line: number, provided = false) => ({
    kind: "macro",
    name,
    body,
    provided,
    line,
  })
  expect(parseOutlineEntries(text)).toEqual([
    { kind: "class", name: "report", line: 1 },
    heading("Intro", "Intro", 0, 2, "section", true),
    heading("Starred", "Starred", 1, 3, "subsection", false),
    heading("The \\emph{nested} title", "The nested title", 2, 4, "subsubsection", true),
    { kind: "include", target: "chapters/a", line: 6 },
    { kind: "include", target: "b", line: 9 },
    heading("Short {with] brace}", "Short with] brace", -1, 10, "chapter", true),
    { kind: "matter", matter: "appendix", line: 15 },
    heading("Glossary", "Glossary", -1, 16, "chapter", false),
    { kind: "depth", counter: "secnumdepth", value: "1", line: 19 },
    { kind: "depth", counter: "tocdepth", value: "2", line: 19 },
    { kind: "depth", counter: "secnumdepth", value: "subsection", line: 19 },
    macro("name", "Raft", 20),
    macro("sys", "Pa{x}os", 20),
    macro("cmd", null, 20),
    macro("tool", "Coq", 20),
    macro("opt", null, 21, true),
    macro("arg", null, 21),
    macro("long", "over\ntwo lines", 21),
  ])
})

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
    [
      "the one the document reads, past an example of the command shown in verbatim, a listing or a comment block",
      "main.tex",
      [
        "\\begin{verbatim}",
        "  \\bibliography{bibfile}",
        "\\end{verbatim}",
        "\\begin{lstlisting}[language=TeX] \\bibliography{listed}",
        "\\end{lstlisting} \\begin{minted}{latex}\\addbibresource{minted.bib}",
        "\\end{minted}",
        "\\begin{comment}\\bibliography{commented}\\end{comment}",
        "Type \\verb|\\bibliography{inline}| at the end.",
        "\\bibliographystyle{ACM-Reference-Format}",
        "\\bibliography{sample-base}",
      ].join("\n"),
      { path: "sample-base.bib" },
    ],
    ["none named", "main.tex", "\\begin{thebibliography}{9}\n\\end{thebibliography}", null],
    ["one made by a macro", "main.tex", "\\bibliography{\\jobname}", null],
  ])("%s", (_, main, text, expected) => expect(namedBibliography(text, main)).toEqual(expected))
})
