// Which conversation a panel shows: its history scope (the page, plus the manuscript folder in the workspace),
// and within a scope the active local id, remembered for the renderer's life so panels of one scope agree.
import { createListeners } from "../../core/stores/store"

export type AssistantPage = "workspace" | "plan" | "references" | "venues" | "reviews"

export const ASSISTANT_NAMES: Record<AssistantPage, string> = {
  plan: "Planning assistant",
  references: "Library assistant",
  venues: "Venue assistant",
  workspace: "Writing assistant",
  reviews: "Review assistant",
}

export function historyScope(page: AssistantPage, workspaceRoot: string | null): string {
  return workspaceRoot ? `${page}:${workspaceRoot}` : page
}

const activeIds = new Map<string, string>()
const activeListeners = createListeners()

export function activeLocalId(scope: string): string {
  let id = activeIds.get(scope)
  if (id === undefined) {
    id = crypto.randomUUID()
    activeIds.set(scope, id)
  }
  return id
}

export function setActiveLocalId(scope: string, id: string) {
  if (activeIds.get(scope) === id) return
  activeIds.set(scope, id)
  activeListeners.notify()
}

export const subscribeActiveLocalIds = activeListeners.add
