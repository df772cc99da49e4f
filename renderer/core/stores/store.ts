import { useSyncExternalStore } from "react"

/// The shape every settings store shares: a value, and subscribers told when it changes.
export type Store<T> = {
  get: () => T
  subscribe: (listener: () => void) => () => void
}

export type Listeners = {
  add: (listener: () => void) => () => void
  notify: () => void
}

export function createListeners(): Listeners {
  const listeners = new Set<() => void>()
  return {
    add(listener) {
      listeners.add(listener)
      return () => void listeners.delete(listener)
    },
    // A copy, so a listener that unsubscribes while being told does not skip its neighbour.
    notify: () => {
      for (const listener of [...listeners]) listener()
    },
  }
}

export const useStore = <T>(store: Store<T>): T => useSyncExternalStore(store.subscribe, store.get, store.get)
