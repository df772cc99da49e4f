import { createListeners, useStore, type Store } from "./store"
import { readText, writeText } from "./storage"

export type StoredSetting = Store<string> & { set: (next: string) => void }

export function createStoredSetting(key: string, fallback: string): StoredSetting {
  let value = readText(key) || fallback // Missing, empty or unreadable: the default.
  const listeners = createListeners()
  const set = (next: string) => {
    value = next
    writeText(key, next)
    listeners.notify()
  }
  return { get: () => value, set, subscribe: listeners.add }
}

export type StoredFlag = Store<boolean> & { set: (on: boolean) => void }

/// An on/off setting stored as "true" or "false"; on only when the text is exactly "true".
export function createStoredFlag(key: string, fallback: boolean): StoredFlag {
  const text = createStoredSetting(key, fallback ? "true" : "false")
  return {
    get: () => text.get() === "true",
    set: (on) => text.set(on ? "true" : "false"),
    subscribe: text.subscribe,
  }
}

export const useStoredSetting = (setting: StoredSetting): string => useStore(setting)
