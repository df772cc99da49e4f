// What the Library does to several papers: delete them, open a PDF, cite them into a manuscript. Results
// become notices, except a cite's, which stays in the banner above the table.
import { useCallback, useState } from "react"
import { getLibraryBridge } from "../core/bridge/bridge"
import type { EngineClient } from "../core/engine/engineClient"
import { useNotify } from "../core/shell/Notifications"
import { closePaperReaders } from "../core/shell/readerTarget"
import type { CiteResult, CiteTarget } from "./citeIntoManuscript"
import { useOptionalImportQueue } from "./ImportQueueProvider"
import { deleteReferences, type Notice } from "./libraryActions"
import { useCiteIntoManuscript } from "./useCiteIntoManuscript"
import { useOpenPdfInReader } from "./useOpenPdfInReader"

type LibraryActionsInput = {
  client: EngineClient | null
  reload: () => void
  clearSelection: () => void
  removePaperIds: (ids: readonly string[]) => void
}

export function useLibraryActions({ client, reload, clearSelection, removePaperIds }: LibraryActionsInput) {
  const { notify, notifyError } = useNotify()
  const papersDeleted = useOptionalImportQueue()?.papersDeleted
  const show = useCallback(
    (notice: Notice) =>
      notice.failure !== undefined ? notifyError(notice.failure, notice.text) : notify(notice.text, notice.tone),
    [notify, notifyError],
  )
  const deleteRefs = useCallback(
    async (ids: readonly string[]) => {
      if (!client) return
      const outcome = await deleteReferences(client, getLibraryBridge(), ids)
      clearSelection()
      // A paper whose removal failed is still in the library, and so are its collections.
      removePaperIds(outcome.deleted)
      closePaperReaders(outcome.deleted)
      papersDeleted?.(outcome.deleted)
      reload()
      if (outcome.notice) show(outcome.notice)
    },
    [client, clearSelection, removePaperIds, papersDeleted, reload, show],
  )
  const openPdfInReader = useOpenPdfInReader()

  const citeInto = useCiteIntoManuscript()
  const [citeSummary, setCiteSummary] = useState<CiteResult | null>(null)
  const citeSelected = useCallback(
    async (ids: readonly string[], manuscript: CiteTarget) => {
      if (!client || ids.length === 0) return
      setCiteSummary(await citeInto(ids, manuscript))
      reload() // The drafts citing the papers count one more.
    },
    [client, citeInto, reload],
  )
  const dismissCiteSummary = useCallback(() => setCiteSummary(null), [])

  return { deleteRefs, openPdfInReader, citeSummary, dismissCiteSummary, citeSelected }
}
