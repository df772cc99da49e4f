import { expect, it } from "vitest"
import { outlineLabel } from "./headingTitles"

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
  [
    "Greek letters and symbols of formulas as characters",
    "$\\alpha$-based approaches in $O(n^2)$ with \\(\\epsilon \\leq 1\\)",
    "α-based approaches in O(n2) with ε≤1",
  ],
  [
    "formatting adds nothing, another macro gives its name",
    "\\protect\\boldmath$\\beta$ \\bfseries\\large Big \\newline\\centering title\\\\ by \\sysname{} \\@",
    "β Big title by sysname",
  ],
  ["accents on their letters", "Gr\\\"o\\ss e, \\'{E}t\\'e, \\c{c}a, \\v s, na\\\"{\\i}ve", "Größe, Été, ça, š, naïve"],
  ["verbatim text as written", "The \\verb|\\x{}| command", "The \\x{} command"],
])("a heading's outline label: %s", (_, tex, label) => expect(outlineLabel(tex)).toBe(label))

it.each([
  ["a macro the document defines, before its empty group", "\\name{} basics", "Raft basics"],
  ["one in another, formatted", "\\name\\ and \\sys", "Raft and Paxos"],
  ["one that loops ends", "\\loop{} back", "back"],
])("a title with the document's macros: %s", (_, tex, label) => {
  const macros = new Map([
    ["name", "Raft"],
    ["sys", "\\textsc{Pa{x}os}\\xspace"],
    ["loop", "\\loop"],
  ])
  expect(outlineLabel(tex, macros)).toBe(label)
})
