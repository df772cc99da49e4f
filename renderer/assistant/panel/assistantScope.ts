// Which conversation a panel shows: its history scope (the page, plus the manuscript folder in the workspace),
// and within a scope the active local id, remembered for the renderer's life so panels of one scope agree.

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

export const conversationIdOf = (scope: string, localId: string) => `chat-${scope}-${localId}`

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i

/// The local id of an engine conversation of this scope, or null. The rest after the prefix must be exactly one
/// UUID: a scope that is a prefix of another ("/a/paper" and "/a/paper-v2") must not list the other's chats.
export function localIdOf(scope: string, conversationId: string): string | null {
  const prefix = `chat-${scope}-`
  if (!conversationId.startsWith(prefix)) return null
  const rest = conversationId.slice(prefix.length)
  return UUID.test(rest) ? rest : null
}

const activeIds = new Map<string, string>()
const activeListeners = new Set<() => void>()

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
  for (const listener of [...activeListeners]) listener()
}

export function subscribeActiveLocalIds(listener: () => void): () => void {
  activeListeners.add(listener)
  return () => void activeListeners.delete(listener)
}
