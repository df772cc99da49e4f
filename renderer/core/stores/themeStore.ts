// The colour theme. Only the choice is stored; the effective theme follows the system for "system",
// and the root element carries it as the class "dark" plus data-theme="black" for the black variant.
import { createListeners, useStore } from "./store"
import { readText, writeText } from "./storage"

export type Theme = "system" | "light" | "dark" | "black"

export const THEMES: readonly Theme[] = ["system", "light", "dark", "black"]

const DARK_QUERY = "(prefers-color-scheme: dark)"

/// Any stored text other than the four choices counts as a dark theme without the black variant.
export function effectiveTheme(chosen: string, systemDark: boolean): string {
  if (chosen === "system") return systemDark ? "dark" : "light"
  return chosen
}

export function applyTheme(root: HTMLElement, effective: string): void {
  root.classList.toggle("dark", effective !== "light")
  if (effective === "black") root.setAttribute("data-theme", "black")
  else root.removeAttribute("data-theme")
}

const query =
  typeof window !== "undefined" && typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null
const listeners = createListeners()
let chosen: string = readText("fenk.theme") || "system"

const systemDark = () => query?.matches ?? false
const apply = () => {
  if (typeof document !== "undefined") applyTheme(document.documentElement, effectiveTheme(chosen, systemDark()))
}

apply()
query?.addEventListener("change", () => {
  if (chosen !== "system") return
  apply()
  listeners.notify()
})

export const themeStore = {
  get: (): string => chosen,
  set(next: Theme) {
    chosen = next
    writeText("fenk.theme", next)
    apply()
    listeners.notify()
  },
  /// What the page shows now: "light", "dark", "black" (or a dark theme stored under another name).
  effective: (): string => effectiveTheme(chosen, systemDark()),
  subscribe: listeners.add,
}

export const useTheme = (): string => useStore(themeStore)
const effectiveThemeStore = { get: themeStore.effective, subscribe: listeners.add }
export const useEffectiveTheme = (): string => useStore(effectiveThemeStore)
