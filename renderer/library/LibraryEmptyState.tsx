import { useState, type DragEvent } from "react"
import { Hash, Upload } from "lucide-react"
import { Button } from "../core/kit"
import { useEngineClient } from "../core/engine/useEngineClient"
import { useAfterTypedKeys } from "../core/shell/typedKeys"
import { addByDoiStatus, useAddByDoi } from "./useAddByDoi"
import { useImportChooser, type ImportItems } from "./useImportChooser"

function AddByDoiCard({ onAdded }: { onAdded: () => void }) {
  const [open, setOpen] = useState(false)
  const [doi, setDoi] = useState("")
  const doiAdder = useAddByDoi(useEngineClient())
  const status = addByDoiStatus(doiAdder)
  const add = async () => {
    if (!doi.trim() || doiAdder.adding) return
    const reply = await doiAdder.addByDoi(doi.trim())
    if (!reply?.paper) return
    setDoi("")
    onAdded()
  }
  const addAfterKeys = useAfterTypedKeys(add)
  return (
    <div className="library-empty__card">
      <button type="button" className="library-empty__way" aria-expanded={open} onClick={() => setOpen((was) => !was)}>
        <Hash size={16} strokeWidth={1.8} aria-hidden />
        <span>
          <span className="library-empty__way-title">From identifiers</span>
          <span className="library-empty__formats">Add a paper by DOI</span>
        </span>
      </button>
      {open && (
        <form
          className="library-empty__doi"
          onSubmit={(event) => {
            event.preventDefault()
            addAfterKeys.onClick()
          }}
        >
          <input
            className="library-empty__doi-field"
            value={doi}
            placeholder="10.1234/example"
            aria-label="DOI"
            onChange={(event) => setDoi(event.target.value)}
          />
          <Button
            type="submit"
            size="sm"
            disabled={!doi.trim() || doiAdder.adding}
            onMouseDown={addAfterKeys.onMouseDown}
          >
            Add
          </Button>
        </form>
      )}
      {open && status && (
        <p className={`library-empty__status${doiAdder.error ? " library-empty__status--error" : ""}`} title={status}>
          {status}
        </p>
      )}
    </div>
  )
}

/// What an empty library shows: a box that opens the file chooser or takes a drop, and adding a paper by DOI.
export function LibraryEmptyState({
  onChooseFiles,
  onDrop,
  onAdded,
}: {
  onChooseFiles: (items: ImportItems) => void
  onDrop: (event: DragEvent) => void
  onAdded: () => void
}) {
  const chooser = useImportChooser(onChooseFiles)
  return (
    <div className="library-empty">
      <h2 className="library-empty__title">This library is empty.</h2>
      <button
        type="button"
        className="library-empty__drop"
        onClick={chooser.chooseFiles}
        onDragOver={(event) => event.preventDefault()}
        onDrop={(event) => {
          event.stopPropagation() // Consumed here, so the table area does not import it a second time.
          onDrop(event)
        }}
      >
        <Upload size={18} strokeWidth={1.8} aria-hidden />
        <span>
          <span className="library-empty__choose">Choose files</span> to import or drag them here
        </span>
        <span className="library-empty__formats">Supports PDF, BIB, RIS</span>
      </button>
      {chooser.input}
      <h3 className="library-empty__other">Other ways to import</h3>
      <AddByDoiCard onAdded={onAdded} />
    </div>
  )
}
