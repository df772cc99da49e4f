import type { RefObject } from "react"

const IMPORT_ACCEPT = ".bib,.ris,.txt,.pdf"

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
