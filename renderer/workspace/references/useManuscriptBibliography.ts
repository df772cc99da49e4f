// The references linked to the manuscript, and the bibliography file the document reads (references.bib when it
// names none) kept in step after every change.
import { useCallback, useEffect, useMemo, useRef, useState } from "react"
import type { EngineClient } from "../../core/engine/engineClient"
import { createMapCache, createWeakCache, type ResourceCache } from "../../core/engine/resourceCache"
import { useEngineResource } from "../../core/engine/useEngineResource"
import { dispatchWindowEvent } from "../../core/kit"
import type { NamedBibliography } from "../manuscript/manuscriptLines"
import { BIB_SYNCED_EVENT, syncText, toLinkedReferences, type LinkedReference } from "./bibliography"

export type SyncState = { text: string; error: boolean }

const caches = createWeakCache<EngineClient, ResourceCache<string, LinkedReference[]>>()
const noReferences: LinkedReference[] = []
const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

function cacheFor(client: EngineClient | null): ResourceCache<string, LinkedReference[]> {
  if (!client) return createMapCache()
  if (!caches.has(client)) caches.set(client, createMapCache())
  return caches.get(client)!
}

export function useManuscriptBibliography(
  client: EngineClient | null,
  manuscriptId: string | null,
  bibliographyFile?: () => NamedBibliography | null,
) {
  const fileOf = useRef(bibliographyFile)
  fileOf.current = bibliographyFile
  const cache = useMemo(() => cacheFor(client), [client])
  const load = useCallback(async (id: string) => toLinkedReferences(await client!.manuscripts.evidence(id)), [client])
  const resource = useEngineResource({ key: client ? manuscriptId : null, cache, empty: noReferences, load })
  const [syncState, setSyncState] = useState<SyncState | null>(null)

  const sync = useCallback(async () => {
    if (!client || !manuscriptId) return
    const named = fileOf.current?.() ?? null
    if (named && "outside" in named)
      return setSyncState({
        text: `references.bib sync failed: ${named.outside} lies outside the project folder`,
        error: true,
      })
    try {
      const answer = await client.manuscripts.syncBibliography(manuscriptId, named?.path)
      setSyncState({ text: syncText(answer), error: false })
      dispatchWindowEvent(BIB_SYNCED_EVENT, { relPath: answer?.rel_path })
    } catch (failure) {
      setSyncState({ text: "references.bib sync failed: " + errorText(failure), error: true })
    }
  }, [client, manuscriptId])

  const { reload } = resource
  // Papers linked from elsewhere (the Library's Cite) join the list; the panel's own syncs name no manuscript.
  useEffect(() => {
    if (!manuscriptId) return
    const onSynced = (event: Event) => {
      const detail = (event as CustomEvent).detail
      if (detail?.manuscriptId !== manuscriptId) return
      reload()
      setSyncState({ text: syncText({ rel_path: detail.relPath, entries: detail.entries }), error: false })
    }
    window.addEventListener(BIB_SYNCED_EVENT, onSynced)
    return () => window.removeEventListener(BIB_SYNCED_EVENT, onSynced)
  }, [manuscriptId, reload])
  const reloadNow = useCallback(async () => {
    if (!client || !manuscriptId) return
    resource.setCached(toLinkedReferences(await client.manuscripts.evidence(manuscriptId)))
  }, [client, manuscriptId, resource])

  /** Rejects when the engine refuses the link, so a caller can tell the user. */
  const link = useCallback(
    async (paperId: string) => {
      if (!client || !manuscriptId) return
      await client.manuscripts.linkPaper(manuscriptId, paperId)
      await reloadNow().catch(reload)
      await sync()
    },
    [client, manuscriptId, reloadNow, reload, sync],
  )
  const unlink = useCallback(
    async (paperId: string) => {
      if (!client || !manuscriptId) return
      try {
        await client.manuscripts.unlinkPaper(manuscriptId, paperId)
      } catch {
        return // Not shown: the row stays, which says enough.
      }
      await reloadNow().catch(reload)
      await sync()
    },
    [client, manuscriptId, reloadNow, reload, sync],
  )

  return {
    linked: resource.data,
    loading: resource.loading,
    error: resource.error,
    syncState,
    sync,
    link,
    unlink,
  }
}
