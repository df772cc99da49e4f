// One import queue for the whole application, so imports go on while the user moves between sections.
import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react"
import { getLibraryBridge } from "../core/bridge/bridge"
import { useEngineClient } from "../core/engine/useEngineClient"
import { preloadLibraryPapers, reloadLibraryPapers } from "../core/engine/useLibraryPapers"
import { useStore } from "../core/stores/store"
import { createImportQueue, type ImportQueue as ImportQueueStore, type ImportQueueState } from "./importQueue"
import { invalidatePaperDetail } from "./paperDetailInvalidation"
import { rememberStoredPdf } from "./storedPdfPaths"

export type ImportQueue = ImportQueueState &
  Pick<ImportQueueStore, "start" | "cancel" | "papersDeleted" | "trackIndex" | "dismiss"> & {
    isIndexing: (paperId: string) => boolean
  }

const ImportQueueContext = createContext<ImportQueue | null>(null)

export function ImportQueueProvider({ children }: { children: ReactNode }) {
  const client = useEngineClient()
  const clientRef = useRef(client)
  clientRef.current = client
  const [store] = useState(() =>
    createImportQueue({
      engine: () => clientRef.current,
      host: getLibraryBridge,
      paperChanged: invalidatePaperDetail,
      pdfStored: rememberStoredPdf,
    }),
  )
  useEffect(() => () => store.dispose(), [store])
  // Read once a connection is ready, wherever the user starts: the Library, the palette and the assistant open on it.
  useEffect(() => {
    if (client) preloadLibraryPapers(client)
  }, [client])
  const state = useStore(store)
  // Papers may have been added, or their indexing ended: every view of the library follows.
  useEffect(() => {
    if (state.version > 0 && client) reloadLibraryPapers(client)
  }, [state.version, client])
  const value = useMemo<ImportQueue>(() => {
    const indexing = new Set(state.tasks.flatMap((t) => (t.status === "indexing" && t.paperId ? [t.paperId] : [])))
    return {
      ...state,
      isIndexing: (paperId) => indexing.has(paperId),
      start: store.start,
      cancel: store.cancel,
      papersDeleted: store.papersDeleted,
      trackIndex: store.trackIndex,
      dismiss: store.dismiss,
    }
  }, [state, store])
  return <ImportQueueContext.Provider value={value}>{children}</ImportQueueContext.Provider>
}

export function useImportQueue(): ImportQueue {
  const queue = useContext(ImportQueueContext)
  if (!queue) throw new Error("useImportQueue must be used inside ImportQueueProvider")
  return queue
}

/// The queue, or null where the screen may run without it.
export const useOptionalImportQueue = (): ImportQueue | null => useContext(ImportQueueContext)
