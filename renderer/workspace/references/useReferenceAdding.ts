// Adding to the library from the references panel: a DOI, or PDFs chosen in the shell's picker and handed to
// the app's import queue. The library list reloads after each addition.
import { useCallback, useEffect, useState } from "react"
import { getLibraryBridge } from "../../core/bridge/bridge"
import type { EngineClient } from "../../core/engine/engineClient"
import { useNotify } from "../../core/shell/Notifications"
import { useOptionalImportQueue } from "../../library/ImportQueueProvider"
import { useAddByDoi } from "../../library/useAddByDoi"

export function useReferenceAdding(client: EngineClient | null, reloadLibrary: () => void) {
  const { notifyError } = useNotify()
  const [doi, setDoi] = useState("")
  const byDoi = useAddByDoi(client)
  const queue = useOptionalImportQueue()

  const submitDoi = useCallback(async () => {
    const trimmed = doi.trim()
    if (!trimmed || byDoi.adding) return
    const reply = await byDoi.addByDoi(trimmed)
    if (!reply?.paper) return
    setDoi("")
    reloadLibrary()
  }, [doi, byDoi, reloadLibrary])
  const doiError = byDoi.error ?? (byDoi.result && !byDoi.result.paper ? "No match for that DOI." : null)

  // An import finished: its paper belongs in the list.
  const version = queue?.version ?? 0
  useEffect(() => {
    if (version > 0) reloadLibrary()
  }, [version, reloadLibrary])

  const importPdfs = useCallback(async () => {
    const bridge = getLibraryBridge()
    if (!bridge || !queue) return
    let paths: string[]
    try {
      paths = (await bridge.pickPdfs()) ?? []
    } catch (failure) {
      return notifyError(failure, "Couldn't open the PDF picker")
    }
    if (paths.length > 0) queue.start(paths)
  }, [queue, notifyError])

  return { doi, setDoi, addingDoi: byDoi.adding, doiError, submitDoi, importing: queue?.active ?? false, importPdfs }
}
