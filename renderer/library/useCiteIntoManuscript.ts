// Cites papers into a manuscript through the current engine and the host's folder access.
import { useCallback } from "react"
import { getProjectBridge } from "../core/bridge/bridge"
import { useEngineClient } from "../core/engine/useEngineClient"
import { BIB_SYNCED_EVENT, citeIntoManuscript, type CiteResult, type CiteTarget } from "./citeIntoManuscript"

export function useCiteIntoManuscript(): (paperIds: readonly string[], manuscript: CiteTarget) => Promise<CiteResult> {
  const client = useEngineClient()
  return useCallback(
    (paperIds, manuscript) => {
      const project = getProjectBridge()
      const manuscripts = client && {
        linkPaper: client.manuscripts.linkPaper,
        async syncBibliography(id: string) {
          const reply = await client.manuscripts.syncBibliography(id)
          window.dispatchEvent(new CustomEvent(BIB_SYNCED_EVENT)) // Open editors re-read references.bib.
          return reply
        },
      }
      return citeIntoManuscript(manuscripts, project ? (root) => project.openRoot(root) : null, paperIds, manuscript)
    },
    [client],
  )
}
