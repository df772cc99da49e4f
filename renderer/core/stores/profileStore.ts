// The user's local profile: a display name and an accent colour applied to the whole page.
import { useSyncExternalStore } from "react"
import { readText, writeText } from "./storage"
import { createListeners } from "./store"

export type Profile = { name: string; accent: string }

export const DEFAULT_ACCENT = "#1a60cc"
const PROFILE_KEY = "fenk.profile"
const OLD_DEFAULT_ACCENT = "#0a84ff" // An earlier default: reads as today's.

export function parseProfile(text: string | null): Profile {
  let stored: unknown
  try {
    stored = text === null ? null : JSON.parse(text)
  } catch {
    stored = null
  }
  const { name, accent } = typeof stored === "object" && stored !== null ? (stored as Record<string, unknown>) : {}
  return {
    name: typeof name === "string" ? name : "",
    accent: typeof accent === "string" && accent.toLowerCase() !== OLD_DEFAULT_ACCENT ? accent : DEFAULT_ACCENT,
  }
}

export function applyAccent(accent: string, root: HTMLElement = document.documentElement): void {
  // The default leaves the style sheet's own accent, which differs per theme.
  if (accent.toLowerCase() === DEFAULT_ACCENT) root.style.removeProperty("--accent")
  else root.style.setProperty("--accent", accent)
}

let profile = parseProfile(readText(PROFILE_KEY))
if (typeof document !== "undefined") applyAccent(profile.accent)
const listeners = createListeners()

export const profileStore = {
  get: (): Profile => profile,
  update(partial: Partial<Profile>) {
    profile = { ...profile, ...partial }
    writeText(PROFILE_KEY, JSON.stringify(profile))
    if (partial.accent !== undefined) applyAccent(profile.accent)
    listeners.notify()
  },
  subscribe: listeners.add,
}

export function useProfile() {
  const current = useSyncExternalStore(profileStore.subscribe, profileStore.get, profileStore.get)
  return { profile: current, update: profileStore.update }
}

/// Initials of a name: "?" for none, the first two letters of one word, else first and last word's first letters.
export function initialsOf(name: string): string {
  const words = name.split(/\s+/).filter(Boolean)
  if (words.length === 0) return "?"
  if (words.length === 1) return words[0].slice(0, 2).toUpperCase()
  return (words[0][0] + words[words.length - 1][0]).toUpperCase()
}
