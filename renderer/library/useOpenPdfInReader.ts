// Opens a library paper's PDF in a reader tab: the engine's current readable file, else the copy just stored here.
import { useCallback } from "react"
import { useEngineClient } from "../core/engine/useEngineClient"
import { openReader } from "../reader/readerTarget"
import type { LibraryPaper } from "./libraryPaper"
import { pdfToOpen } from "./pdfToOpen"
import { storedPdfPath } from "./storedPdfPaths"

export function useOpenPdfInReader(onError?: (failure: unknown) => void) {
  const client = useEngineClient()
  return useCallback(
    async (paper: LibraryPaper) => {
      if (!client) return
      const remembered = storedPdfPath(paper.id)
      const open = (filePath: string) => openReader({ filePath, title: paper.title, paperId: paper.id })
      if (!paper.pdf) {
        if (remembered) open(remembered)
        return
      }
      try {
        const detail = await client.references.get(paper.id)
        const chosen = pdfToOpen(detail?.files, paper.indexStatus === "failed") ?? remembered
        if (chosen) open(chosen)
      } catch (failure) {
        if (remembered) open(remembered)
        else onError?.(failure)
      }
    },
    [client, onError],
  )
}
