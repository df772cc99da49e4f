// The languages of the source editor: LaTeX files get the stream-mode highlighter (math mode left out, so a
// stray "$" cannot colour the rest of a chapter), every file gets line wrapping.
import { HighlightStyle, StreamLanguage, syntaxHighlighting } from "@codemirror/language"
import { stex } from "@codemirror/legacy-modes/mode/stex"
import { EditorView } from "@codemirror/view"
import type { Extension } from "@codemirror/state"
import { tags } from "@lezer/highlight"

export const latexHighlightStyle = HighlightStyle.define([
  { tag: [tags.tagName, tags.special(tags.variableName)], color: "var(--syntax-command)" },
  { tag: tags.comment, color: "var(--syntax-comment)", fontStyle: "italic" },
  { tag: tags.bracket, color: "var(--syntax-punct)" },
  { tag: tags.atom, color: "var(--syntax-math)" },
  { tag: [tags.number, tags.string], color: "var(--syntax-literal)" },
  { tag: [tags.keyword, tags.standard(tags.variableName)], color: "var(--syntax-keyword)" },
  { tag: tags.invalid, color: "var(--syntax-invalid)" },
])

export const isLatexSourcePath = (path: string) => /\.(tex|bib|cls|sty)$/i.test(path)

const latex = StreamLanguage.define(stex)

export function editorLanguage(path: string): Extension {
  if (!isLatexSourcePath(path)) return EditorView.lineWrapping
  return [latex, syntaxHighlighting(latexHighlightStyle), EditorView.lineWrapping]
}
