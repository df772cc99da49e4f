// The active file: the conflict banner when the disk moved under unsaved edits, then the source editor.
// Ctrl+S or Cmd+S saves.
import { useEffect, useRef, type Ref } from "react"
import { isMarkdownPath, isTexPath } from "../assistant/manuscriptPaths"
import { useAgentPresenceVisible } from "../core/stores/settings"
import { askForCitations } from "./askAi"
import { ManuscriptEditor, type ManuscriptEditorHandle } from "./editor/ManuscriptEditor"
import type { SharedEditorText } from "./collab/sharedEditing"
import type { ScrollAlign } from "./editor/editorOps"
import { useAgentEditHighlight } from "./editor/useAgentEditHighlight"
import { DiskConflictBanner } from "./DiskConflictBanner"
import type { FileBuffer } from "./fileBuffers"

/// A line to show; without columns the caret goes to its start, so the next key cannot replace the line.
export type SourceReveal = {
  path: string
  line: number
  nonce: number
  column?: number
  endColumn?: number
  align?: ScrollAlign
}

type FileEditorPaneProps = {
  path: string
  projectRoot: string | null
  buffer: FileBuffer | undefined
  reveal: SourceReveal | null
  onEdit: (text: string) => void
  onSave: () => void
  onResolve: (choice: "disk" | "mine") => void
  /** Writes a file another program moved or deleted, at the user's word. */
  onSaveAgain: () => void
  /** The line is shown: a later return to this file keeps the user's own cursor. */
  onRevealed: () => void
  editorRef?: Ref<ManuscriptEditorHandle>
  /** The file's text in a live session, which the editor then follows. */
  shared?: SharedEditorText | null
}

const citesPassages = (path: string) => isTexPath(path) || isMarkdownPath(path)

export function FileEditorPane({
  path,
  projectRoot,
  buffer,
  reveal,
  onEdit,
  onSave,
  onResolve,
  onSaveAgain,
  onRevealed,
  editorRef,
  shared = null,
}: FileEditorPaneProps) {
  const editor = useRef<ManuscriptEditorHandle | null>(null)
  const loaded = buffer !== undefined
  const presenceVisible = useAgentPresenceVisible()
  const agentEdit = useAgentEditHighlight(path, projectRoot, () => buffer?.content ?? "")

  // On the next frame, once the editor holds the loaded text.
  useEffect(() => {
    if (!reveal || reveal.path !== path || !loaded) return
    const frame = requestAnimationFrame(() => {
      const shown = editor.current?.revealMatch(
        reveal.line,
        reveal.column ?? 0,
        reveal.column === undefined ? undefined : reveal.endColumn,
        reveal.align ?? "start",
      )
      if (shown !== undefined) onRevealed()
    })
    return () => cancelAnimationFrame(frame)
  }, [reveal, path, loaded, onRevealed])

  return (
    <div
      className="workspace-editor"
      onKeyDown={(event) => {
        if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "s") {
          event.preventDefault()
          onSave()
        }
      }}
    >
      {!shared && <DiskConflictBanner path={path} buffer={buffer} onResolve={onResolve} onSaveAgain={onSaveAgain} />}
      <div className="workspace-editor__text">
        <ManuscriptEditor
          ref={(handle) => {
            editor.current = handle
            if (typeof editorRef === "function") editorRef(handle)
            else if (editorRef) editorRef.current = handle
          }}
          path={path}
          value={buffer?.content ?? ""}
          readOnly={!loaded}
          onChange={onEdit}
          onFindCitations={citesPassages(path) ? askForCitations : undefined}
          projectRoot={projectRoot}
          agentEdit={agentEdit}
          agentPresenceVisible={presenceVisible}
          shared={shared}
        />
      </div>
    </div>
  )
}
