// The languages of the source editor: LaTeX files get the stream tokenizer's colours (math mode left out, so a
// stray "$" cannot colour the rest of a chapter) and "%" comments, every file gets line wrapping.
import { EditorState, type Extension } from "@codemirror/state"
import { EditorView } from "@codemirror/view"
import { latexHighlighting, latexHighlightStyle } from "./latexHighlight"

export const isLatexSourcePath = (path: string) => /\.(tex|bib|cls|sty)$/i.test(path)

const latex: Extension = [
  latexHighlighting,
  EditorView.styleModule.of(latexHighlightStyle.module!),
  EditorState.languageData.of(() => [{ commentTokens: { line: "%" } }]),
]

export function editorLanguage(path: string): Extension {
  if (!isLatexSourcePath(path)) return EditorView.lineWrapping
  return [latex, EditorView.lineWrapping]
}
