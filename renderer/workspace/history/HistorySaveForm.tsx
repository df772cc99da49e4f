// Saving a named version from the history popover: the label the user types, or none for a dated one.
import { useState } from "react"
import { Button } from "../../core/kit"
import { useAfterTypedKeys } from "../../core/shell/typedKeys"

type HistorySaveFormProps = {
  saving: boolean
  /** Saves a version with the label; rejects with the reason when the work on show cannot go into it. */
  onSave: (label: string) => Promise<unknown>
}

export function HistorySaveForm({ saving, onSave }: HistorySaveFormProps) {
  const [label, setLabel] = useState("")
  const save = async () => {
    if (saving) return
    // The field stays as typed when nothing was saved, so the label can be used once there is a change.
    if (await onSave(label)) setLabel("")
  }
  const saveAfterKeys = useAfterTypedKeys(save)
  return (
    <form
      className="history-save"
      onSubmit={(event) => {
        event.preventDefault()
        saveAfterKeys.onClick()
      }}
    >
      <input
        className="history-save__input"
        aria-label="Version label"
        placeholder="Label this version…"
        value={label}
        onChange={(event) => setLabel(event.target.value)}
      />
      <Button type="submit" size="sm" variant="secondary" disabled={saving} onMouseDown={saveAfterKeys.onMouseDown}>
        {saving ? "Saving…" : "Save version"}
      </Button>
    </form>
  )
}
