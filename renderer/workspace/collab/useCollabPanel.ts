// The window's collaboration-panel flag, and the panel's properties while it is shown: the session, the files on
// show, the user's name, the editor's cursor and a jump to a comment's line.
import { useCallback, useState } from "react"
import { lineNumberAt } from "../manuscript/manuscriptPositions"
import type { CommentAnchor } from "./CollabComments"
import type { CollabPanelProps } from "./CollabPanel"
import type { JoinKeeping } from "./keepBeforeJoining"
import type { CollabState } from "./types"

type CollabPanelInput = {
  collab: CollabState
  /** What became of unsaved typing the room's text replaced when the session began. */
  keptBeforeJoining: JoinKeeping | null
  activePath: string | null
  /** The files the editor shows: the active one, or every file of the continuous manuscript. */
  shownPaths: readonly string[]
  /** The profile's name; "Anonymous" stands in for an empty one. */
  userName: string
  /** The cursor (the selection's start): the file it is in and its index there, or null. */
  getAnchor: () => CommentAnchor | null
  revealLine: (path: string, line: number) => void
}

export function useCollabPanel({
  collab,
  keptBeforeJoining,
  activePath,
  shownPaths,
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
        shownPaths,
        userName,
        getAnchor,
        onJump: (path, index) => {
          const text = collab.session?.getText(path)?.toString() ?? ""
          revealLine(path, lineNumberAt(text, index))
        },
        onClose: close,
      }
    : null
  return { collabOpen: open, onToggleCollab, collabPanel: panel }
}
