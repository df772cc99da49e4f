// A read-only unified diff: the version's text with what it replaced shown inline as deleted chunks, and
// unchanged stretches folded away around the changes.
import { useEffect, useRef } from "react"
import { unifiedMergeView } from "@codemirror/merge"
import { EditorState, type Extension } from "@codemirror/state"
import { EditorView, lineNumbers } from "@codemirror/view"
import { editorLanguage } from "../editor/latexLanguage"

const theme = EditorView.theme({
  "&": {
    backgroundColor: "transparent",
    fontSize: "var(--text-body)",
    color: "var(--text-primary)",
  },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: "var(--font-mono)", lineHeight: "1.7" },
  ".cm-gutters": { backgroundColor: "transparent", border: "none", color: "var(--text-tertiary)" },
  ".cm-lineNumbers .cm-gutterElement": { padding: "0 10px 0 8px" },
  ".cm-changedLine": { backgroundColor: "color-mix(in srgb, var(--color-success) 12%, transparent)" },
  ".cm-deletedChunk": {
    backgroundColor: "color-mix(in srgb, var(--color-error) 10%, transparent)",
    color: "var(--text-primary)",
  },
  ".cm-collapsedLines": {
    color: "var(--text-tertiary)",
    background:
      "linear-gradient(to bottom, transparent 0, var(--surface-secondary) 30%, var(--surface-secondary) 70%, transparent 100%)",
    // The merge view's own marks (U+299A) are missing from the interface's fonts and show as boxes.
    "&:before, &:after": { content: '"…"' },
  },
})

function extensions(path: string, original: string): Extension[] {
  return [
    EditorState.readOnly.of(true),
    EditorView.editable.of(false),
    lineNumbers(),
    theme,
    editorLanguage(path), // The source editor's LaTeX colours, and line wrapping for every file.
    unifiedMergeView({
      original,
      highlightChanges: true,
      gutter: true,
      mergeControls: false,
      collapseUnchanged: { margin: 3, minSize: 4 },
    }),
  ]
}

export function VersionDiffEditor({ path, original, modified }: { path: string; original: string; modified: string }) {
  const host = useRef<HTMLDivElement>(null)
  useEffect(() => {
    const view = new EditorView({
      parent: host.current!,
      state: EditorState.create({ doc: modified, extensions: extensions(path, original) }),
    })
    return () => view.destroy()
  }, [path, original, modified])
  return <div ref={host} className="version-diff__editor" data-testid="version-diff-editor" />
}
