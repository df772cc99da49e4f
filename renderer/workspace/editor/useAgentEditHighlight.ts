// The assistant's edit in progress in the active file, found in the file's current text; each hunk is also
// announced as a focus record, one after another, so the sidebar and the cursors follow it.
import { useEffect, useRef, useState } from "react"
import { emitWorkspaceAgentFocus, onWorkspaceAgentEditing } from "../../assistant/presenceEvents"
import {
  agentEditFocusEvents,
  agentEditRanges,
  agentPresenceLabel,
  sameWorkspacePath,
} from "../../assistant/presenceLabels"
import type { AgentEditState } from "./agentMarks"

const EDITING_MS = 30000
const FINISHED_MS = 2200
const FOCUS_STAGGER_MS = 180

export function useAgentEditHighlight(
  activePath: string | null,
  root: string | null,
  getText: () => string,
): AgentEditState | null {
  const [edit, setEdit] = useState<AgentEditState | null>(null)
  const textOf = useRef(getText)
  textOf.current = getText

  useEffect(() => {
    setEdit(null)
    if (activePath === null) return
    let expiry: ReturnType<typeof setTimeout> | undefined
    const staggered: ReturnType<typeof setTimeout>[] = []
    const stop = onWorkspaceAgentEditing((event) => {
      if (event.relPath !== activePath || !sameWorkspacePath(event.root, root)) return
      clearTimeout(expiry)
      const ranges = agentEditRanges(textOf.current(), event)
      setEdit((previous) => {
        const reuse = ranges.length === 0 && previous?.relPath === event.relPath ? previous : null
        const hunks = reuse ? reuse.hunks : ranges
        return {
          relPath: event.relPath,
          phase: event.phase,
          message: event.message,
          hunks,
          from: reuse ? reuse.from : ranges[0]?.from,
          to: reuse ? reuse.to : ranges[ranges.length - 1]?.to,
          previewText: reuse ? reuse.previewText : ranges[0]?.previewText,
          agentId: event.agentId,
          label: agentPresenceLabel(event),
        }
      })
      agentEditFocusEvents(event, ranges).forEach((focus, i) => {
        if (i === 0) emitWorkspaceAgentFocus(focus)
        else
          staggered.push(setTimeout(() => emitWorkspaceAgentFocus({ ...focus, at: Date.now() }), FOCUS_STAGGER_MS * i))
      })
      expiry = setTimeout(() => setEdit(null), event.phase === "editing" ? EDITING_MS : FINISHED_MS)
    })
    return () => {
      stop()
      clearTimeout(expiry)
      staggered.forEach(clearTimeout)
    }
  }, [activePath, root])

  return edit
}
