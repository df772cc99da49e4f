// PDFs the renderer has just stored or attached, by paper id, so they open before the list reloads. Lists that
// mark papers with a PDF follow it through `useStoredPdfs`, since the engine's list catches up only later.
import { createListeners, useStore, type Store } from "../core/stores/store"

const paths = new Map<string, string>()
const listeners = createListeners()
let version = 0
const changed = () => {
  version++
  listeners.notify()
}
const storedPdfs: Store<number> = { get: () => version, subscribe: listeners.add }

export function rememberStoredPdf(paperId: string, path: string): void {
  if (!paperId || !path || paths.get(paperId) === path) return
  paths.set(paperId, path)
  changed()
}

export function forgetStoredPdf(paperId: string): void {
  if (paths.delete(paperId)) changed()
}

export function storedPdfPath(paperId: string): string | undefined {
  return paths.get(paperId)
}

/// Whether the paper has a PDF: the engine says so, or one was attached in this run.
export const paperHasPdf = (paper: { id: string; pdf: boolean }) => paper.pdf || paths.has(paper.id)

/// Re-renders the caller whenever a PDF is remembered or forgotten.
export const useStoredPdfs = (): number => useStore(storedPdfs)
