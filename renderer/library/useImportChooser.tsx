// Choosing files to import. A file from the page's own chooser has no path on disk, so a PDF chosen there could
// never be stored: inside the desktop app every file comes from the native picker, PDFs as paths and reference
// lists as the bytes the shell read, so one chooser takes every format the import offers.
import { useRef, type ReactElement } from "react"
import { getLibraryBridge } from "../core/bridge/bridge"
import { EncodedFile, type PickedImport } from "../core/bridge/libraryBridge"
import { useNotify } from "../core/shell/Notifications"
import { ImportFileInput } from "./ImportFileInput"

export type ImportItems = (File | string)[]

/// What the queue takes for a picked file: a list as a file of its bytes, a PDF as its path.
const pickedImportItem = (picked: PickedImport): File | string =>
  picked.contentBase64 !== undefined ? new EncodedFile(picked.contentBase64, picked.name) : picked.path

export function useImportChooser(onItems: (items: ImportItems) => void): {
  chooseFiles: () => void
  /// The page's own chooser, outside the app only.
  input: ReactElement | null
} {
  const inputRef = useRef<HTMLInputElement>(null)
  const { notifyError } = useNotify()
  const library = getLibraryBridge()
  const picker = library?.pickImportFiles
  const chooseFiles = () => {
    if (!picker) return inputRef.current?.click()
    picker().then(
      (picked) => {
        for (const failed of picked.filter((file) => file.error))
          notifyError(new Error(failed.error), "Couldn't import")
        const items = picked.filter((file) => !file.error).map(pickedImportItem)
        if (items.length > 0) onItems(items)
      },
      (failure) => notifyError(failure, "Couldn't open the file chooser"),
    )
  }
  const input = picker ? null : <ImportFileInput inputRef={inputRef} onFiles={onItems} />
  return { chooseFiles, input }
}
