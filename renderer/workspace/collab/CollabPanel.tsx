// The "Live session" card over the editor: set the sync server, start or join a session, and once in one, its
// status, who is present, the shared versions and the comments of the active file.
import "./collabPanel.css"
import { useEffect, useState } from "react"
import { X } from "lucide-react"
import { Button, Card, IconButton } from "../../core/kit"
import { readCollabServer, writeCollabServer } from "./collabServer"
import { CollabSessionView, type SessionViewProps } from "./CollabSessionView"
import type { CollabState } from "./types"

export type CollabPanelProps = SessionViewProps & { onClose: () => void }

export function CollabPanel({ collab, onClose, ...view }: CollabPanelProps) {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !event.defaultPrevented) onClose()
    }
    window.addEventListener("keydown", onKeyDown)
    return () => window.removeEventListener("keydown", onKeyDown)
  }, [onClose])

  return (
    <Card padding="none" className="collab-panel">
      <section role="dialog" aria-label="Live session">
        <header className="collab-panel__header">
          <span>Live session</span>
          <IconButton icon={X} size="sm" label="Close collaboration panel" onClick={onClose} />
        </header>
        {collab.status === "off" ? (
          <CollabStartView start={collab.start} />
        ) : (
          <div className="collab-panel__body">
            <CollabSessionView collab={collab} {...view} />
          </div>
        )}
      </section>
    </Card>
  )
}

function CollabStartView({ start }: { start: CollabState["start"] }) {
  const [server, setServer] = useState(readCollabServer)
  const [joinId, setJoinId] = useState("")
  const join = () => {
    if (joinId.trim()) start(joinId)
  }
  return (
    <div className="collab-panel__start">
      <p className="collab-panel__intro">
        Edit this manuscript together in real time. Your files stay on your machine — the session syncs edits through
        the server, not your folder. Anyone with the invite can read and edit while connected.
      </p>
      <label className="collab-panel__field">
        <span>Sync server URL</span>
        <input
          className="collab-panel__input"
          value={server}
          placeholder="https://… (empty = local-only test mode)"
          onChange={(event) => {
            setServer(event.target.value)
            writeCollabServer(event.target.value)
          }}
        />
      </label>
      <Button onClick={() => start()}>Start a session</Button>
      <div className="collab-panel__row">
        <input
          className="collab-panel__input"
          aria-label="Invite"
          value={joinId}
          placeholder="Paste an invite (wq-…#…)"
          onChange={(event) => setJoinId(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") join()
          }}
        />
        <Button variant="secondary" disabled={!joinId.trim()} onClick={join}>
          Join
        </Button>
      </div>
    </div>
  )
}
