// The window's collaboration-panel flag, and the panel's properties while it is shown: the session, the active
// file, the user's name, the editor's cursor and a jump to a comment's line.
import { useCallback, useState } from "react"
import { lineNumberAt } from "../manuscript/manuscriptPositions"
import type { CollabPanelProps } from "./CollabPanel"
import type { JoinKeeping } from "./keepBeforeJoining"
import type { CollabState } from "./types"

type CollabPanelInput = {
  collab: CollabState
  /** What became of unsaved typing the room's text replaced when the session began. */
  keptBeforeJoining: JoinKeeping | null
  activePath: string | null
  /** The profile's name; "Anonymous" stands in for an empty one. */
  userName: string
  /** The cursor (the selection's start) in the active file's editor, or null. */
  getAnchor: () => number | null
  revealLine: (path: string, line: number) => void
}

export function useCollabPanel({
  collab,
  keptBeforeJoining,
  activePath,
  userName,
  getAnchor,
  revealLine,
}: CollabPanelInput) {
  const [open, setOpen] = useState(false)
  const onToggleCollab = useCallback(() => setOpen((was) => !was), [])
  const close = useCallback(() => setOpen(false), [])
  const panel: CollabPanelProps | null = open
    ? {
        collab,
        keptBeforeJoining,
        activePath,
        userName,
        getAnchor,
        onJump: (index) => {
          if (activePath === null) return
          const text = collab.session?.getText(activePath)?.toString() ?? ""
          revealLine(activePath, lineNumberAt(text, index))
        },
        onClose: close,
      }
    : null
  return { collabOpen: open, onToggleCollab, collabPanel: panel }
}
