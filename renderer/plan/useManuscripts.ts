// The manuscripts store: one list per engine connection, kept in step across every mounted store
// through the window event "fenk:manuscripts-changed".
import { useCallback, useEffect, useMemo, useSyncExternalStore } from "react"
import type { EngineClient } from "../core/engine/engineClient"
import { createWeakCache } from "../core/engine/resourceCache"
import { useClientResource } from "../core/engine/useClientResource"
import { manuscriptCategoryStore } from "./categoryStore"
import {
  applyManuscriptsChange,
  MANUSCRIPTS_CHANGED_EVENT,
  toManuscript,
  venueLinkBody,
  type EngineManuscript,
  type Manuscript,
  type ManuscriptsChange,
  type VenueLink,
} from "./manuscriptRecords"

const cache = createWeakCache<EngineClient, EngineManuscript[]>()
const noManuscripts: EngineManuscript[] = []
const loadList = async (client: EngineClient) => ((await client.manuscripts.list()) ?? []) as EngineManuscript[]

export function cachedManuscriptList(client: EngineClient | null | undefined): EngineManuscript[] | undefined {
  return client ? cache.get(client) : undefined
}

/// The cached list, else one request whose answer is cached; never refreshes a cached list.
export async function loadManuscriptList(client: EngineClient): Promise<EngineManuscript[]> {
  const cached = cache.get(client)
  if (cached) return cached
  const list = await loadList(client)
  cache.set(client, list)
  return list
}

function broadcast(change: ManuscriptsChange) {
  window.dispatchEvent(new CustomEvent(MANUSCRIPTS_CHANGED_EVENT, { detail: change }))
}

export type ManuscriptsStore = {
  manuscripts: Manuscript[]
  loading: boolean
  error: string | null
  create: (input: { title: string; root: string | null }) => Promise<Manuscript | null>
  setStatus: (id: string, status: string) => Promise<void>
  linkVenue: (id: string, link: VenueLink) => Promise<void>
  setDeadline: (id: string, deadline: string) => Promise<void>
  clearVenue: (id: string) => Promise<void>
  clearDeadline: (id: string) => Promise<void>
  remove: (id: string) => Promise<void>
  reload: () => void
}

export function useManuscripts(): ManuscriptsStore {
  const { client, data: list, loading, error, reload, setCached } = useClientResource(cache, noManuscripts, loadList)
  const categories = useSyncExternalStore(manuscriptCategoryStore.subscribe, manuscriptCategoryStore.getCategories)

  // Writes the shown list and the cache together, so a store mounted later starts from the change.
  const change = setCached

  useEffect(() => {
    const onChange = (event: Event) => {
      const detail = (event as CustomEvent<ManuscriptsChange | null>).detail
      if (detail) change((list) => applyManuscriptsChange(list, detail))
    }
    window.addEventListener(MANUSCRIPTS_CHANGED_EVENT, onChange)
    return () => window.removeEventListener(MANUSCRIPTS_CHANGED_EVENT, onChange)
  }, [change])

  const patch = useCallback(
    async (id: string, body: Record<string, unknown>) => {
      // Without an engine nothing is written; saying so keeps a caller from reporting success.
      if (!client) throw new Error("Local engine not reachable")
      const record = (await client.manuscripts.update(id, body)) as EngineManuscript
      change((list) => applyManuscriptsChange(list, { kind: "upsert", manuscript: record }))
      broadcast({ kind: "upsert", manuscript: record })
    },
    [client, change],
  )

  const operations = useMemo(
    () => ({
      async create({ title, root }: { title: string; root: string | null }) {
        if (!client) return null
        const record = (await client.manuscripts.create({
          title,
          root,
          status: manuscriptCategoryStore.getDefaultId(),
        })) as EngineManuscript
        change((list) => applyManuscriptsChange(list, { kind: "upsert", manuscript: record }))
        broadcast({ kind: "upsert", manuscript: record })
        return toManuscript(record, manuscriptCategoryStore.getDefaultId())
      },
      async setStatus(id: string, statusId: string) {
        if (!client) return
        change((list) => list.map((item) => (item.manuscript_id === id ? { ...item, status: statusId } : item)))
        try {
          await patch(id, { status: statusId })
        } catch {
          reload() // Undo the optimistic change with the engine's own list.
        }
      },
      linkVenue: (id: string, link: VenueLink) => patch(id, venueLinkBody(link)),
      async setDeadline(id: string, deadline: string) {
        if (!deadline) return
        await patch(id, { deadline, deadline_source: "manual", deadline_source_url: null })
      },
      clearVenue: (id: string) => patch(id, { venue_id: null, venue_name: null }),
      clearDeadline: (id: string) => patch(id, { deadline: null, deadline_source: null, deadline_source_url: null }),
      async remove(id: string) {
        if (!client) return
        await client.manuscripts.remove(id)
        change((list) => applyManuscriptsChange(list, { kind: "remove", id }))
        broadcast({ kind: "remove", id })
      },
    }),
    [client, change, patch, reload],
  )

  const defaultId = categories[0].id
  const manuscripts = useMemo(() => list.map((record) => toManuscript(record, defaultId)), [list, defaultId])

  return { ...operations, reload, manuscripts, loading, error }
}
