// The local log of assistant sends that belong to a manuscript; the Plan screen's heat map counts it.
import { isAgentProviderId, type AgentProviderId } from "../core/stores/agentProviders"

export const AI_ACTIVITY_KEY = "wq.ai.activity.v1"
export const AI_ACTIVITY_LIMIT = 2000

export type AiActivityEntry = {
  id: string
  manuscriptId: string
  date: string
  createdAt: string
  provider: AgentProviderId
  conversationId: string
}

function isEntry(value: unknown): value is AiActivityEntry {
  if (typeof value !== "object" || value === null) return false
  const entry = value as Record<string, unknown>
  return (
    typeof entry.id === "string" &&
    typeof entry.manuscriptId === "string" &&
    typeof entry.date === "string" &&
    typeof entry.createdAt === "string" &&
    isAgentProviderId(entry.provider) &&
    typeof entry.conversationId === "string"
  )
}

export function readAiActivity(): AiActivityEntry[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(AI_ACTIVITY_KEY) ?? "[]")
    return Array.isArray(parsed) ? parsed.filter(isEntry) : []
  } catch {
    return []
  }
}

export function recordAiActivity(
  manuscriptId: string,
  provider: AgentProviderId,
  conversationId: string,
  now = new Date(),
) {
  const id = manuscriptId.trim()
  if (id === "") return
  const entry: AiActivityEntry = {
    id: crypto.randomUUID(),
    manuscriptId: id,
    date: now.toISOString().slice(0, 10),
    createdAt: now.toISOString(),
    provider,
    conversationId,
  }
  const entries = [...readAiActivity(), entry].slice(-AI_ACTIVITY_LIMIT)
  try {
    localStorage.setItem(AI_ACTIVITY_KEY, JSON.stringify(entries))
  } catch {
    // A full or missing storage loses the entry, never the send.
  }
  window.dispatchEvent(new CustomEvent("fenk:ai-activity-changed"))
}
