// Shared versions: named copies of every shared file, kept in the session's document for all participants.
import { useState } from "react"
import { Button, Tooltip } from "../../core/kit"
import { useAfterTypedKeys } from "../../core/shell/typedKeys"
import type { CollabSession } from "./CollabSession"

type CollabVersionsProps = {
  session: CollabSession
  author: string
  /** The room has synced and is this project's: before that the shared draft is not there to save. */
  ready: boolean
}

export function CollabVersions({ session, author, ready }: CollabVersionsProps) {
  const [label, setLabel] = useState("")
  const save = () => {
    // A version saved before the room's texts are in would hold none of them: the label waits in its field.
    if (!ready) return
    session.addLabel(label, author)
    setLabel("")
  }
  const saveAfterKeys = useAfterTypedKeys(save)
  const labels = session.listLabels().slice().reverse()
  return (
    <section className="collab-panel__section">
      <h3 className="collab-panel__heading">Shared versions</h3>
      <div className="collab-panel__row">
        <input
          className="collab-panel__input"
          aria-label="Version label"
          value={label}
          placeholder="Label this version…"
          onChange={(event) => setLabel(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") save()
          }}
        />
        <Tooltip label="Save the current shared draft under this name">
          <Button size="sm" variant="secondary" {...saveAfterKeys}>
            Save
          </Button>
        </Tooltip>
      </div>
      {labels.length === 0 ? (
        <p className="collab-panel__empty">No shared versions yet.</p>
      ) : (
        <ul className="collab-panel__list">
          {labels.map((version) => (
            <li key={version.id} className="collab-panel__item">
              <span className="collab-panel__name" title={`${version.name} — ${version.author}`}>
                {version.name}
              </span>
              <span className="collab-panel__author">{version.author}</span>
              <Tooltip label="Restore this shared version. The current shared draft is saved first.">
                <Button size="sm" variant="ghost" onClick={() => session.restoreLabel(version.id, author)}>
                  Restore
                </Button>
              </Tooltip>
            </li>
          ))}
        </ul>
      )}
    </section>
  )
}
