// Cites papers into a manuscript through the current engine and the host's folder access.
import { useCallback } from "react"
import { getProjectBridge } from "../core/bridge/bridge"
import { useEngineClient } from "../core/engine/useEngineClient"
import { namedBibliographyOf } from "../core/project/namedBibliographies"
import { BIB_SYNCED_EVENT, citeIntoManuscript, type CiteResult, type CiteTarget } from "./citeIntoManuscript"

export function useCiteIntoManuscript(): (paperIds: readonly string[], manuscript: CiteTarget) => Promise<CiteResult> {
  const client = useEngineClient()
  return useCallback(
    (paperIds, manuscript) => {
      const project = getProjectBridge()
      const manuscripts = client && {
        linkPaper: client.manuscripts.linkPaper,
        async syncBibliography(id: string, relPath?: string) {
          const reply = await client.manuscripts.syncBibliography(id, relPath)
          // Open editors re-read the file written; the manuscript's references panel lists the new link.
          const detail = { relPath: reply?.rel_path, manuscriptId: id, entries: reply?.entries }
          window.dispatchEvent(new CustomEvent(BIB_SYNCED_EVENT, { detail }))
          return reply
        },
      }
      const openRoot = project ? (root: string) => project.openRoot(root) : null
      return citeIntoManuscript(manuscripts, openRoot, paperIds, manuscript, namedBibliographyOf)
    },
    [client],
  )
}
