/// Where `useEngineResource` keeps lists between mounts; one per kind of list, created at module level.
export type ResourceCache<K, V> = {
  has(key: K): boolean
  get(key: K): V | undefined
  set(key: K, value: V): void
  delete(key: K): void
}

/// Entries keyed by value, kept for the life of the page.
export function createMapCache<K, V>(): ResourceCache<K, V> {
  const entries = new Map<K, V>()
  return {
    has: (key) => entries.has(key),
    get: (key) => entries.get(key),
    set: (key, value) => void entries.set(key, value),
    delete: (key) => void entries.delete(key),
  }
}

/// Entries keyed by object identity: keyed by an EngineClient, they go with the connection.
export function createWeakCache<K extends object, V>(): ResourceCache<K, V> {
  const entries = new WeakMap<K, V>()
  return {
    has: (key) => entries.has(key),
    get: (key) => entries.get(key),
    set: (key, value) => void entries.set(key, value),
    delete: (key) => void entries.delete(key),
  }
}
