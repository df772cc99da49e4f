// What the Library does to several papers: delete them, open a PDF; results become notices.
import { useCallback } from "react"
import { getLibraryBridge } from "../core/bridge/bridge"
import type { EngineClient } from "../core/engine/engineClient"
import { useNotify } from "../core/shell/Notifications"
import { openReader } from "../reader/readerTarget"
import { deleteReferences, type Notice } from "./libraryActions"
import type { LibraryPaper } from "./libraryPaper"

type LibraryActionsInput = {
  client: EngineClient | null
  reload: () => void
  clearSelection: () => void
  removePaperIds: (ids: readonly string[]) => void
}

export function useLibraryActions({ client, reload, clearSelection, removePaperIds }: LibraryActionsInput) {
  const { notify, notifyError } = useNotify()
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
      reload()
      if (outcome.notice) show(outcome.notice)
    },
    [client, clearSelection, removePaperIds, reload, show],
  )
  const openPdf = useCallback(
    async (paper: LibraryPaper) => {
      if (!client) return
      try {
        const detail = await client.references.get(paper.id)
        const path: unknown = detail?.files?.[0]?.path
        if (typeof path === "string" && path) openReader({ filePath: path, title: paper.title, paperId: paper.id })
      } catch (failure) {
        notifyError(failure, "Couldn't open the PDF")
      }
    },
    [client, notifyError],
  )

  return { deleteRefs, openPdf }
}
