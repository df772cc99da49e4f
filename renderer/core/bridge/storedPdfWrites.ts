// Copies the PDF store wrote over in this run. The store keeps one file per paper and file name, so a PDF stored or
// attached again under a name the paper already has replaces the bytes a reader tab may be showing from that path.
import { useCallback, useSyncExternalStore } from "react"
import { createListeners } from "../stores/store"

const writes = new Map<string, number>()
const listeners = createListeners()

/// Counts a write of the stored copy at `path`.
export function noteStoredPdfWritten(path: string): void {
  writes.set(path, (writes.get(path) ?? 0) + 1)
  listeners.notify()
}

/// How often the stored copy at `path` was written in this run: a reader reads the file again when it changes.
export function storedPdfWrites(path: string): number {
  return writes.get(path) ?? 0
}

// Every reader is told of every write, but only the one whose path was written renders again.
export function useStoredPdfWrites(path: string | null): number {
  const current = useCallback(() => (path === null ? 0 : storedPdfWrites(path)), [path])
  return useSyncExternalStore(listeners.add, current, current)
}
