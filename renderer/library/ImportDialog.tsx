import { useState, type DragEvent } from "react"
import { Upload } from "lucide-react"
import { ModalBody, ModalHeader, ModalShell } from "../core/kit"
import { useImportChooser, type ImportItems } from "./useImportChooser"

/// The Library's import dialog: a drop zone that also opens the chooser. A choice or a drop goes to the import
/// queue and closes the dialog; an empty one leaves it open.
export function ImportDialog({ onClose, onImport }: { onClose: () => void; onImport: (items: ImportItems) => void }) {
  const [over, setOver] = useState(false)
  const take = (items: ImportItems) => {
    if (!items.length) return
    onImport(items)
    onClose()
  }
  const chooser = useImportChooser(take)
  const drop = (event: DragEvent) => {
    event.preventDefault()
    event.stopPropagation() // The table behind the dialog would import it a second time.
    setOver(false)
    take([...(event.dataTransfer?.files ?? [])])
  }
  return (
    <ModalShell label="Import references" width={520} onClose={onClose}>
      <ModalHeader title="Import references" onClose={onClose} />
      <ModalBody className="import-dialog">
        <button
          type="button"
          className={`import-dialog__drop${over ? " import-dialog__drop--over" : ""}`}
          onClick={chooser.chooseFiles}
          onDragOver={(event) => {
            event.preventDefault()
            event.stopPropagation()
            setOver(true)
          }}
          onDragLeave={() => setOver(false)}
          onDrop={drop}
        >
          <Upload size={20} strokeWidth={1.8} aria-hidden />
          <span>
            <span className="import-dialog__choose">Choose files</span> or drop them here
          </span>
          <span className="import-dialog__formats">Supports PDF, BIB, RIS</span>
        </button>
        <p className="import-dialog__note">
          PDFs are matched against Crossref/OpenAlex for clean metadata and indexed for search; .bib/.ris entries are
          parsed directly.
        </p>
        {chooser.input}
      </ModalBody>
    </ModalShell>
  )
}
