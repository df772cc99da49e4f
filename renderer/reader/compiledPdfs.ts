// Compiled manuscripts' PDFs shown in reader tabs. A build's PDF lies outside the PDF store that reader tabs read
// from, so the tab takes the bytes the workspace holds, follows the manuscript's later builds, and lets the bytes
// go when it closes.
import { useEffect, useSyncExternalStore } from "react"
import { pathBaseName } from "../assistant/manuscriptPaths"
import { openReader } from "../core/shell/readerTarget"
import { createListeners } from "../core/stores/store"

const shown = new Map<string, Uint8Array>()
const readers = new Map<string, number>()
const listeners = createListeners()

/// Opens a build's PDF in a reader tab whose double clicks lead back to the manuscript's source.
export function openCompiledPdf(pdfPath: string, bytes: Uint8Array, source: { root: string; mainTexPath: string }) {
  shown.set(pdfPath, bytes)
  listeners.notify()
  openReader({ filePath: pdfPath, title: pathBaseName(pdfPath), source })
}

/// A newer build of a PDF that a reader tab shows.
export function followCompiledPdf(pdfPath: string, bytes: Uint8Array) {
  if (!shown.has(pdfPath) || shown.get(pdfPath) === bytes) return
  shown.set(pdfPath, bytes)
  listeners.notify()
}

/// The bytes of a build's PDF opened in a reader tab, or null for any other path; held while a tab reads them.
export function useCompiledPdf(path: string | null): Uint8Array | null {
  useEffect(() => {
    if (path === null) return
    readers.set(path, (readers.get(path) ?? 0) + 1)
    return () => {
      const left = (readers.get(path) ?? 1) - 1
      if (left > 0) return void readers.set(path, left)
      readers.delete(path)
      // After the unmount has settled: a tab remounted at once (a development double render) keeps them.
      setTimeout(() => {
        if (!readers.has(path)) shown.delete(path)
      })
    }
  }, [path])
  return useSyncExternalStore(listeners.add, () => (path === null ? null : (shown.get(path) ?? null)))
}
