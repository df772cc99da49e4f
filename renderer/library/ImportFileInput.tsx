import type { RefObject } from "react"

export const IMPORT_ACCEPT = ".bib,.ris,.txt,.pdf"

/// A hidden multi-file chooser, reset after each choice so the same file can be chosen again.
export function ImportFileInput({
  inputRef,
  accept = IMPORT_ACCEPT,
  onFiles,
}: {
  inputRef: RefObject<HTMLInputElement | null>
  accept?: string
  onFiles: (files: File[]) => void
}) {
  return (
    <input
      ref={inputRef}
      type="file"
      hidden
      multiple
      accept={accept}
      aria-label="Choose files to import"
      onChange={(event) => {
        const files = [...(event.target.files ?? [])]
        event.target.value = ""
        if (files.length) onFiles(files)
      }}
    />
  )
}
