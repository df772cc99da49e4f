// The active file: the conflict banner when the disk moved under unsaved edits, then the text. A plain text
// area stands where the source editor goes; Ctrl+S or Cmd+S saves.
import { useEffect, useRef } from "react"
import { Button } from "../core/kit"
import type { FileBuffer } from "./fileBuffers"

export type SourceReveal = { path: string; line: number; nonce: number }

type FileEditorPaneProps = {
  path: string
  buffer: FileBuffer | undefined
  reveal: SourceReveal | null
  onEdit: (text: string) => void
  onSave: () => void
  onResolve: (choice: "disk" | "mine") => void
  /** The line is shown: a later return to this file keeps the user's own cursor. */
  onRevealed: () => void
}

/// The offset where a 1-based line starts; past the end, the end.
export function lineStartOffset(text: string, line: number): number {
  let offset = 0
  for (let i = 1; i < line; i++) {
    const next = text.indexOf("\n", offset)
    if (next < 0) return text.length
    offset = next + 1
  }
  return offset
}

export function FileEditorPane({ path, buffer, reveal, onEdit, onSave, onResolve, onRevealed }: FileEditorPaneProps) {
  const area = useRef<HTMLTextAreaElement | null>(null)
  const loaded = buffer !== undefined

  // Puts the cursor on the requested line, selects it and scrolls it into the middle.
  useEffect(() => {
    const element = area.current
    if (!element || !reveal || reveal.path !== path || !loaded) return
    const text = element.value
    const start = lineStartOffset(text, reveal.line)
    const end = text.indexOf("\n", start)
    element.focus()
    element.setSelectionRange(start, end < 0 ? text.length : end)
    const lineHeight = parseFloat(getComputedStyle(element).lineHeight) || 18
    element.scrollTop = Math.max(0, (reveal.line - 1) * lineHeight - element.clientHeight / 2)
    onRevealed()
  }, [reveal, path, loaded, onRevealed])

  return (
    <div className="workspace-editor">
      {buffer?.conflictDisk != null && (
        <div className="workspace-editor__conflict" role="alert">
          <span>This file changed on disk while you have unsaved edits here.</span>
          <Button size="sm" variant="secondary" onClick={() => onResolve("disk")}>
            Load disk version
          </Button>
          <Button size="sm" variant="ghost" onClick={() => onResolve("mine")}>
            Keep my edits
          </Button>
        </div>
      )}
      <textarea
        ref={area}
        className="workspace-editor__text"
        aria-label={`Edit ${path}`}
        spellCheck={false}
        value={buffer?.content ?? ""}
        readOnly={!loaded}
        onChange={(event) => onEdit(event.target.value)}
        onKeyDown={(event) => {
          if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "s") {
            event.preventDefault()
            onSave()
          }
        }}
      />
    </div>
  )
}
