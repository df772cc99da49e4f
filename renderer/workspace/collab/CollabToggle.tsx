// The toolbar's control for the collaboration panel; its dot shows the session's status while one runs.
import "./collabPanel.css"
import { Users } from "lucide-react"
import { keepTypingFocus } from "../../core/shell/typedKeys"
import { collabStatusColors, collabStatusLabels } from "./collabStatus"
import type { CollabStatus } from "./types"

type CollabToggleProps = { status: CollabStatus; open: boolean; onToggleCollab: () => void }

export function CollabToggle({ status, open, onToggleCollab }: CollabToggleProps) {
  const title = status === "off" ? "Live session" : "Live session — " + collabStatusLabels[status]
  return (
    <button
      type="button"
      className="collab-toggle"
      title={title}
      aria-label="Live session"
      aria-pressed={open}
      onMouseDown={keepTypingFocus}
      onClick={onToggleCollab}
    >
      <Users size={13} aria-hidden />
      Live
      {status !== "off" && (
        <span className="collab-panel__dot" style={{ background: collabStatusColors[status] }} aria-hidden />
      )}
    </button>
  )
}
