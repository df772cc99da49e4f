// A list that every view of it shares, one per engine connection: a reload asked for anywhere (after an import,
// a delete) reaches every view at once, instead of each keeping the copy it loaded when it mounted.
import { useCallback, useEffect, useSyncExternalStore } from "react"
import type { EngineClient } from "./engineClient"
import { ENGINE_RECOVERED_EVENT } from "./engineConnection"
import { useEngineClient } from "./useEngineClient"
import { useEngineStatus } from "./useEngineStatus"

export type SharedListState<V> = { data: V; loading: boolean; error: string | null }

type Entry<V> = {
  state: SharedListState<V>
  listeners: Set<() => void>
  loading: boolean
  again: boolean
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error))

/// `load` may `show` a first part of the list before it resolves with the whole (a table's rows before the text
/// that only searches and details read).
export function createSharedClientList<V>(
  empty: V,
  load: (client: EngineClient, show: (part: V) => void) => Promise<V>,
) {
  const entries = new WeakMap<EngineClient, Entry<V>>()

  const entryOf = (client: EngineClient): Entry<V> => {
    let entry = entries.get(client)
    if (!entry) {
      entry = {
        state: { data: empty, loading: true, error: null },
        listeners: new Set(),
        loading: false,
        again: false,
      }
      entries.set(client, entry)
    }
    return entry
  }

  const publish = (entry: Entry<V>, state: SharedListState<V>) => {
    entry.state = state
    for (const listener of [...entry.listeners]) listener()
  }

  /// Loads the list again. While a load runs, `force` asks for one more after it (what it read may predate the
  /// change), else the running one answers for this request too.
  const refresh = (client: EngineClient, force = true) => {
    const entry = entryOf(client)
    if (entry.loading) {
      entry.again ||= force
      return
    }
    entry.loading = true
    load(client, (part) => publish(entry, { data: part, loading: false, error: null }))
      .then(
        (data) => publish(entry, { data, loading: false, error: null }),
        (error: unknown) => publish(entry, { ...entry.state, loading: false, error: errorText(error) }),
      )
      .finally(() => {
        entry.loading = false
        if (!entry.again) return
        entry.again = false
        refresh(client)
      })
  }

  const subscribe = (client: EngineClient, listener: () => void) => {
    const entry = entryOf(client)
    entry.listeners.add(listener)
    return () => void entry.listeners.delete(listener)
  }

  /// The list of the current connection while it is ready; otherwise it stands for the connection itself.
  function useList() {
    const client = useEngineClient()
    const status = useEngineStatus()
    const subscribeClient = useCallback(
      (listener: () => void) => (client ? subscribe(client, listener) : () => {}),
      [client],
    )
    const read = useCallback(() => (client ? entryOf(client).state : null), [client])
    const state = useSyncExternalStore(subscribeClient, read, read)
    // A view that mounts shows what an earlier one loaded at once and refreshes it behind, as programs other than
    // this window (an agent, a script) change the engine's data; views mounting while a load runs share it.
    useEffect(() => {
      if (client) refresh(client, false)
    }, [client])
    const reload = useCallback(() => {
      if (client) refresh(client)
    }, [client])
    useEffect(() => {
      if (!client) return
      window.addEventListener(ENGINE_RECOVERED_EVENT, reload)
      return () => window.removeEventListener(ENGINE_RECOVERED_EVENT, reload)
    }, [client, reload])
    if (client && state) return { ...state, reload, client }
    return {
      data: empty,
      loading: status === "connecting" || status === "warming",
      error: status === "unreachable" ? "Local engine not reachable" : null,
      reload,
      client,
    }
  }

  /// Changes the list a connection shows now, once it has one (a part that arrived apart).
  const update = (client: EngineClient, change: (data: V) => V) => {
    const entry = entryOf(client)
    if (entry.state.loading || entry.state.error) return
    publish(entry, { ...entry.state, data: change(entry.state.data) })
  }

  return {
    useList,
    reload: (client: EngineClient) => refresh(client),
    preload: (client: EngineClient) => refresh(client, false),
    update,
  }
}
