import { ensureSyntaxTree, StreamLanguage } from "@codemirror/language"
import { stex } from "@codemirror/legacy-modes/mode/stex"
import { EditorState, type TransactionSpec } from "@codemirror/state"
import type { ViewUpdate } from "@codemirror/view"
import { highlightTree } from "@lezer/highlight"
import { describe, expect, it } from "vitest"
import { LatexLines, latexHighlightStyle } from "./latexHighlight"

const CHAPTER = [
  "\\documentclass[11pt]{report}",
  "\\usepackage{amsmath} % maths",
  "\\begin{document}",
  "\\chapter{Introduction}\\label{ch:intro}",
  "",
  "Quolls are counted at dawn~\\cite{quoll2019, bilby2020} on 12 transects.",
  "An argument that runs on \\textbf{over",
  "two lines} and \\emph{ends} here.",
  "",
  "\\begin{verbatim}",
  "\\notacommand{x} 42",
  "\\end{verbatim}",
  "Money: $5 and 3.5\\% of it, \\\\ a break, \\@ and }stray.",
  "",
  "\\section*{Results}",
  "\\input{chapters/results}",
  "\\end{document}",
].join("\n")

// What the editor's stream language colours: (from, to, class) for every coloured stretch.
function streamColours(text: string) {
  const state = EditorState.create({ doc: text, extensions: StreamLanguage.define(stex) })
  const tree = ensureSyntaxTree(state, text.length, 5000)!
  const out: [number, number, string][] = []
  highlightTree(tree, latexHighlightStyle, (from, to, cls) => {
    const last = out[out.length - 1]
    if (last && last[1] === from && last[2] === cls) last[1] = to
    else out.push([from, to, cls])
  })
  return out
}

function colours(lines: LatexLines, state: EditorState) {
  lines.ensure(state.doc, state.doc.lines)
  const out: [number, number, string][] = []
  lines.lines.forEach((line, i) => {
    const start = state.doc.line(i + 1).from
    for (const token of line.tokens) {
      const cls = token.mark.spec.class as string
      const last = out[out.length - 1]
      if (last && last[1] === start + token.from && last[2] === cls) last[1] = start + token.to
      else out.push([start + token.from, start + token.to, cls])
    }
  })
  return out
}

function change(lines: LatexLines, state: EditorState, spec: TransactionSpec, shown = Infinity) {
  const tr = state.update(spec)
  lines.update({ startState: state, state: tr.state, changes: tr.changes } as unknown as ViewUpdate, shown)
  return tr.state
}

describe("LaTeX colours", () => {
  it("colour a chapter as the editor's stream language does", () => {
    const state = EditorState.create({ doc: CHAPTER })
    expect(colours(new LatexLines(), state)).toEqual(streamColours(CHAPTER))
  })

  it.each([
    ["a key inside a paragraph", (doc: string) => ({ changes: { from: doc.indexOf("counted"), insert: "x" } })],
    ["an argument opened and left open", (doc: string) => ({ changes: { from: doc.indexOf("Quolls"), insert: "\\emph{" } })],
    ["an open argument closed", (doc: string) => ({ changes: { from: doc.indexOf("over") + 4, insert: "}" } })],
    ["a blank line joined to its paragraph", (doc: string) => ({ changes: { from: doc.indexOf("\n\n\\begin{verb"), to: doc.indexOf("\n\n\\begin{verb") + 1 } })],
    ["a comment sign typed before a command", (doc: string) => ({ changes: { from: doc.indexOf("\\chapter"), insert: "%" } })],
    ["lines pasted and lines removed at once", (doc: string) => ({
      changes: [
        { from: doc.indexOf("\\section"), insert: "\\begin{itemize}\n\\item one\n\n" },
        { from: doc.indexOf("\\begin{verbatim}"), to: doc.indexOf("\\end{verbatim}") },
      ],
    })],
  ])("stay as a fresh colouring after %s", (_name, edit) => {
    let state = EditorState.create({ doc: CHAPTER })
    const lines = new LatexLines()
    lines.ensure(state.doc, state.doc.lines)
    state = change(lines, state, edit(CHAPTER))
    expect(colours(lines, state)).toEqual(streamColours(state.doc.toString()))
  })

  it("tokenize a key's own paragraph again, not the chapter after it", () => {
    const paragraph = "Bilbies dig at night.\nThey eat \\emph{seeds} and bulbs.\n"
    const doc = "\\chapter{Burrows}\n\n" + (paragraph + "\n").repeat(2000)
    let state = EditorState.create({ doc })
    const lines = new LatexLines()
    lines.ensure(state.doc, state.doc.lines)
    state = change(lines, state, { changes: { from: doc.indexOf("dig"), insert: "often " } }, 60)
    expect(lines.tokenized).toBeLessThanOrEqual(3)
    // An argument left open runs to the paragraph's end, where the tokenizer starts over.
    state = change(lines, state, { changes: { from: doc.indexOf("Bilbies"), insert: "\\textbf{" } }, 60)
    expect(lines.tokenized).toBeLessThanOrEqual(4)
    expect(colours(lines, state)).toEqual(streamColours(state.doc.toString()))
  })

  it("take a key in a file of 200,000 lines, such as a large bibliography", () => {
    const doc = "@misc{k,\n  title = {Quolls},\n}\n".repeat(66667)
    let state = EditorState.create({ doc })
    const lines = new LatexLines()
    lines.ensure(state.doc, state.doc.lines)
    state = change(lines, state, { changes: { from: doc.indexOf("Quolls"), insert: "x" } }, 60)
    expect(lines.lines).toHaveLength(state.doc.lines)
    expect(lines.tokenized).toBeLessThanOrEqual(3)
  })

  it("tokenize a paste of thousands of lines only as far as what shows, the rest once it shows", () => {
    let state = EditorState.create({ doc: CHAPTER })
    const lines = new LatexLines()
    lines.ensure(state.doc, state.doc.lines)
    const pasted = "Quokkas \\emph{graze} at dusk.\n\n".repeat(5000)
    state = change(lines, state, { changes: { from: CHAPTER.indexOf("\\section"), insert: pasted } }, 60)
    expect(lines.tokenized).toBeLessThanOrEqual(300)
    expect(colours(lines, state)).toEqual(streamColours(state.doc.toString()))
  })
})
