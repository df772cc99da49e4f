import { useCallback, useEffect, useRef, useState } from "react"
import { ENGINE_RECOVERED_EVENT } from "./engineConnection"
import type { ResourceCache } from "./resourceCache"

export type EngineResourceInput<K, V> = {
  key: K | null | undefined
  cache: ResourceCache<K, V>
  /** Shown while there is no data; keep it stable (a module constant), as every change reloads. */
  empty: V
  enabled?: boolean
  /** Keep it stable (useCallback): a new function reloads. */
  load: (key: K) => Promise<V>
  reloadKey?: unknown
  onError?: (error: unknown) => void
}

export type EngineResource<V> = {
  data: V
  loading: boolean
  error: string | null
  reload: () => void
  setCached: (next: V | ((current: V) => V)) => void
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error))

/// Loads a list through a shared cache: a view mounted again shows the cached value at once and refreshes it.
export function useEngineResource<K, V>(input: EngineResourceInput<K, V>): EngineResource<V> {
  const { key, cache, empty, enabled = true, load, reloadKey, onError } = input
  const active = enabled && key !== null && key !== undefined
  const [state, setState] = useState(() => {
    const cached = active && cache.has(key as K)
    return {
      data: cached ? (cache.get(key as K) as V) : empty,
      loading: active && !cached,
      error: null as string | null,
    }
  })
  const [reloads, setReloads] = useState(0)
  const shown = useRef({ key, data: state.data })
  shown.current = { key, data: state.data }

  useEffect(() => {
    if (!active) {
      setState({ data: empty, loading: false, error: null })
      return
    }
    let current = true
    const k = key as K
    const cached = cache.has(k)
    setState({ data: cached ? (cache.get(k) as V) : empty, loading: !cached, error: null })
    load(k).then(
      (value) => {
        cache.set(k, value) // Even a superseded load fills the cache for the next mount.
        if (current) setState({ data: value, loading: false, error: null })
      },
      (error: unknown) => {
        if (!current) return
        onError?.(error)
        setState((was) => ({ data: was.data, loading: false, error: errorText(error) }))
      },
    )
    return () => {
      current = false
    }
  }, [active, cache, empty, key, load, onError, reloadKey, reloads])

  const reload = useCallback(() => setReloads((count) => count + 1), [])
  // What the engine holds may have changed while it was out of reach.
  useEffect(() => {
    if (!active) return
    window.addEventListener(ENGINE_RECOVERED_EVENT, reload)
    return () => window.removeEventListener(ENGINE_RECOVERED_EVENT, reload)
  }, [active, reload])
  const setCached = useCallback(
    (next: V | ((current: V) => V)) => {
      if (!active) return
      const k = key as K
      // A write for a key no longer shown (a reply that outlived its connection) only reaches the cache.
      const current = shown.current.key === k
      const base = current ? shown.current.data : cache.has(k) ? (cache.get(k) as V) : empty
      const value = typeof next === "function" ? (next as (current: V) => V)(base) : next
      cache.set(k, value)
      if (!current) return
      shown.current = { key: k, data: value }
      setState((was) => ({ ...was, data: value }))
    },
    [active, cache, empty, key],
  )
  return { ...state, reload, setCached }
}
