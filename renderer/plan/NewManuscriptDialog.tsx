// "New manuscript": a name and the folder it goes in; the caller creates it.
import "./plan.css"
import { useEffect, useRef, useState } from "react"
import { Button, ModalForm, ModalHeader, ModalShell } from "../core/kit"
import { getProjectBridge } from "../core/bridge/bridge"
import { manuscriptsDirSetting } from "../core/stores/settings"
import { useAfterTypedKeys } from "../core/shell/typedKeys"
import { manuscriptFolderName } from "./manuscriptFolderName"

type NewManuscriptDialogProps = { onCreate: (name: string, location?: string) => void; onClose: () => void }

export function NewManuscriptDialog({ onCreate, onClose }: NewManuscriptDialogProps) {
  const [name, setName] = useState("")
  const [location, setLocation] = useState(manuscriptsDirSetting.get())
  const [error, setError] = useState<string | null>(null)
  const nameField = useRef<HTMLInputElement>(null)

  useEffect(() => {
    nameField.current?.focus()
    if (location) return
    let live = true
    getProjectBridge()
      ?.defaultBaseDir()
      .then((folder) => live && typeof folder === "string" && setLocation((was) => was || folder))
      .catch(() => {})
    return () => {
      live = false
    }
  }, [])

  const change = async () => {
    const folder = await getProjectBridge()
      ?.chooseBaseDir()
      .catch(() => null)
    if (folder) setLocation(folder)
  }
  const create = () => {
    const trimmed = name.trim()
    if (!trimmed) {
      setError("Enter a name to create the manuscript.")
      nameField.current?.focus()
      return
    }
    onCreate(trimmed, location || undefined)
  }
  const createAfterKeys = useAfterTypedKeys(create)
  const folder = location.replace(/\/+$/, "") // "/papers/" and "/papers" make the same path.

  return (
    <ModalShell label="New manuscript" onClose={onClose} width={460}>
      <ModalHeader title="New manuscript" onClose={onClose} closeLabel="Cancel" />
      <ModalForm
        onSubmit={createAfterKeys.onClick}
        footer={
          <>
            <Button variant="secondary" onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" onMouseDown={createAfterKeys.onMouseDown}>
              Create
            </Button>
          </>
        }
      >
        <label className="kit-field">
          <span className="kit-field__label">Name</span>
          <input
            ref={nameField}
            className="kit-input"
            placeholder="My manuscript"
            value={name}
            aria-invalid={error !== null}
            onChange={(event) => {
              setName(event.target.value)
              setError(null)
            }}
          />
        </label>
        {error && <div className="new-manuscript__error">{error}</div>}
        <div className="kit-field">
          <span className="kit-field__label">Location</span>
          <div className="new-manuscript__location">
            <span className="new-manuscript__path" title={location}>
              {location || "Choose a folder..."}
            </span>
            <Button variant="secondary" size="sm" onClick={() => void change()}>
              Change...
            </Button>
          </div>
        </div>
        <div className="new-manuscript__note">
          {location && name.trim() ? `Creates ${folder}/${manuscriptFolderName(name)}` : ""}
        </div>
      </ModalForm>
    </ModalShell>
  )
}
