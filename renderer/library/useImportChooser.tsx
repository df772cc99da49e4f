// Choosing files to import. A file from the page's own chooser has no path on disk, so a PDF chosen there could
// never be stored: inside the desktop app PDFs come from the native picker as paths, and the page's chooser
// offers only reference lists, which are read as text.
import { useRef, type ReactElement } from "react"
import { getLibraryBridge } from "../core/bridge/bridge"
import { useNotify } from "../core/shell/Notifications"
import { IMPORT_ACCEPT, ImportFileInput } from "./ImportFileInput"

export type ImportItems = (File | string)[]

const LIST_ACCEPT = ".bib,.ris,.txt"

export function useImportChooser(onItems: (items: ImportItems) => void): {
  /// Whether PDFs come from the native picker, leaving the page's chooser to reference lists.
  native: boolean
  chooseFiles: () => void
  chooseLists: () => void
  input: ReactElement
} {
  const inputRef = useRef<HTMLInputElement>(null)
  const { notifyError } = useNotify()
  const library = getLibraryBridge()
  const native = Boolean(library?.pickPdfs)
  const chooseLists = () => inputRef.current?.click()
  const chooseFiles = () => {
    if (!library || !native) return chooseLists()
    library.pickPdfs().then(
      (paths) => paths.length > 0 && onItems(paths),
      (failure) => notifyError(failure, "Couldn't open the file chooser"),
    )
  }
  const input = <ImportFileInput inputRef={inputRef} accept={native ? LIST_ACCEPT : IMPORT_ACCEPT} onFiles={onItems} />
  return { native, chooseFiles, chooseLists, input }
}
