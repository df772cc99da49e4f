// A list of records kept in local storage under one key, shared by every view that shows it: the popover and the
// Venues screen read and change the same list, so neither can write back a copy that drops the other's change.
import { useMemo, useSyncExternalStore } from "react"
import { createListeners } from "../core/stores/store"
import { readText, writeText } from "../core/stores/storage"

export const TRACKED_VENUES_KEY = "wq.venues.tracked.v1"

type KeyOf<T> = (record: T) => unknown

type TrackedStore<T> = {
  get: () => readonly T[]
  subscribe: (listener: () => void) => () => void
  toggle: (record: T) => void
}

/// Stored text to records: entries in order, nulls and entries without a text key skipped, a repeated key replacing
/// the earlier record in its place. Anything unreadable is an empty list.
export function parseTrackedList<T>(text: string | null, keyOf: KeyOf<T>): T[] {
  let value: unknown
  try {
    value = JSON.parse(text ?? "[]")
  } catch {
    return []
  }
  if (!Array.isArray(value)) return []
  const records: T[] = []
  const positions = new Map<string, number>()
  for (const entry of value) {
    if (entry === null || entry === undefined) continue
    let key: unknown
    try {
      key = keyOf(entry as T)
    } catch {
      continue
    }
    if (typeof key !== "string") continue
    const at = positions.get(key)
    if (at === undefined) {
      positions.set(key, records.length)
      records.push(entry as T)
    } else {
      records[at] = entry as T
    }
  }
  return records
}

function createTrackedStore<T>(storageKey: string, keyOf: KeyOf<T>): TrackedStore<T> {
  let items: readonly T[] | null = null
  const listeners = createListeners()
  let subscribers = 0
  const load = () => (items ??= parseTrackedList(readText(storageKey), keyOf))
  const save = () => writeText(storageKey, JSON.stringify(items ?? []))
  const onStorage = (event: StorageEvent) => {
    if (event.key !== storageKey) return
    items = parseTrackedList(event.newValue, keyOf)
    listeners.notify()
  }
  return {
    get: load,
    subscribe(listener) {
      const remove = listeners.add(listener)
      if (subscribers++ === 0) {
        load()
        save() // The cleaned list replaces what was stored.
        globalThis.addEventListener?.("storage", onStorage)
      }
      return () => {
        remove()
        if (--subscribers === 0) {
          globalThis.removeEventListener?.("storage", onStorage)
          items = null // Read afresh at the next mount, as nothing in memory is newer than storage.
        }
      }
    },
    toggle(record) {
      const key = keyOf(record)
      const was = load()
      items = was.some((item) => keyOf(item) === key) ? was.filter((item) => keyOf(item) !== key) : [...was, record]
      save()
      listeners.notify()
    },
  }
}

const stores = new Map<string, TrackedStore<any>>()

function trackedStore<T>(storageKey: string, keyOf: KeyOf<T>): TrackedStore<T> {
  let store = stores.get(storageKey)
  if (!store) stores.set(storageKey, (store = createTrackedStore(storageKey, keyOf)))
  return store
}

export type TrackedSet<T> = {
  items: readonly T[]
  ids: ReadonlySet<string>
  has: (id: string) => boolean
  toggle: (record: T) => void
  count: number
}

/// The tracked list under `storageKey`: one list for every view using the same key.
export function useTrackedSet<T>(storageKey: string, keyOf: (record: T) => string): TrackedSet<T> {
  const store = trackedStore(storageKey, keyOf)
  const items = useSyncExternalStore(store.subscribe, store.get, store.get)
  return useMemo(() => {
    const ids = new Set(items.map(keyOf))
    return { items, ids, has: (id) => ids.has(id), toggle: store.toggle, count: items.length }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [items, store])
}
