import { useRef, type DragEvent, type RefObject } from "react"
import { Upload } from "lucide-react"

export const IMPORT_ACCEPT = ".bib,.ris,.txt,.pdf"

/// A hidden multi-file chooser, reset after each choice so the same file can be chosen again.
export function ImportFileInput({
  inputRef,
  onFiles,
}: {
  inputRef: RefObject<HTMLInputElement | null>
  onFiles: (files: File[]) => void
}) {
  return (
    <input
      ref={inputRef}
      type="file"
      hidden
      multiple
      accept={IMPORT_ACCEPT}
      aria-label="Choose files to import"
      onChange={(event) => {
        const files = [...(event.target.files ?? [])]
        event.target.value = ""
        if (files.length) onFiles(files)
      }}
    />
  )
}

/// What an empty library shows: a box that opens the file chooser or takes a drop.
export function LibraryEmptyState({
  onChooseFiles,
  onDrop,
}: {
  onChooseFiles: (files: File[]) => void
  onDrop: (event: DragEvent) => void
}) {
  const input = useRef<HTMLInputElement>(null)
  return (
    <div className="library-empty">
      <h2 className="library-empty__title">This library is empty.</h2>
      <button
        type="button"
        className="library-empty__drop"
        onClick={() => input.current?.click()}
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
      <ImportFileInput inputRef={input} onFiles={onChooseFiles} />
    </div>
  )
}
