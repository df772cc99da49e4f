// Whether the AI side panel is open, per scope: the main screens', the workspaces' and the readers' (a reader's
// own side panel, open at first). Only the main screens' scope survives a restart.
import { useCallback, useSyncExternalStore } from "react"
import { createListeners } from "./store"
import { readText, writeText } from "./storage"

export type AiPanelScope = "explore" | "workspace" | "reader"

const EXPLORE_KEY = "fenk:ai-panel-open"
const open: Record<AiPanelScope, boolean> = { explore: readText(EXPLORE_KEY) === "1", workspace: false, reader: true }
const listeners = createListeners()

export const aiPanelStore = {
  get: (scope: AiPanelScope): boolean => open[scope],
  set(scope: AiPanelScope, next: boolean) {
    if (open[scope] === next) return
    open[scope] = next
    if (scope === "explore") writeText(EXPLORE_KEY, next ? "1" : "0")
    listeners.notify()
  },
  subscribe: listeners.add,
}

export function useAiPanelOpen(scope: AiPanelScope): [boolean, (next: boolean | ((was: boolean) => boolean)) => void] {
  const get = () => open[scope]
  const value = useSyncExternalStore(listeners.add, get, get)
  const set = useCallback(
    (next: boolean | ((was: boolean) => boolean)) =>
      aiPanelStore.set(scope, typeof next === "function" ? next(open[scope]) : next),
    [scope],
  )
  return [value, set]
}
