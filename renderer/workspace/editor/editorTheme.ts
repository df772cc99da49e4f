// The source editor's look, all through the app's tokens so it follows light, dark and black.
import { EditorView } from "@codemirror/view"

export const manuscriptTheme = EditorView.theme({
  "&": { backgroundColor: "transparent", height: "100%", fontSize: "var(--text-body)" },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: "var(--font-mono)", lineHeight: "1.65" },
  ".cm-gutters": { backgroundColor: "transparent", border: "none", color: "var(--text-tertiary)" },
  ".cm-lineNumbers .cm-gutterElement": { padding: "0 12px 0 10px" },
  ".cm-activeLineGutter": { backgroundColor: "transparent", color: "var(--text-secondary)" },
  ".cm-activeLine": { backgroundColor: "color-mix(in srgb, var(--accent) 6%, transparent)" },
  ".cm-cursor, .cm-dropCursor": { borderLeftColor: "var(--accent)" },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, ::selection": {
    backgroundColor: "color-mix(in srgb, var(--accent) 18%, transparent)",
  },
})

/// The segment editors of the continuous view: no gutters, no active line, a thin content padding.
export const segmentTheme = EditorView.theme({
  "&": { backgroundColor: "transparent", fontSize: "var(--text-body)" },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: "var(--font-mono)", lineHeight: "1.65" },
  ".cm-content": { padding: "1px 0" },
  ".cm-cursor, .cm-dropCursor": { borderLeftColor: "var(--accent)" },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, ::selection": {
    backgroundColor: "color-mix(in srgb, var(--accent) 18%, transparent)",
  },
})
