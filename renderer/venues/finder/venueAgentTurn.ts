// The finder's one agent turn: which provider runs it, what its activity line says, and how its streamed
// answer becomes candidates. The bridge is passed in, so all of it runs in tests without a host.
import type { AgentClient } from "../../assistant/agentClient"
import { toolActivityLabel } from "../../assistant/agentContract"
import { providersWith, type AgentProviderId } from "../../core/stores/agentProviders"
import { parseVenueReply, type VenueCandidate } from "./venueReply"

export type VenueAgentBridge = Pick<AgentClient, "providers" | "onEvent" | "send">

export const venueConversationId = (manuscriptId: string) => `venue-agent:${manuscriptId}`

/// The first web-capable provider, in table order, that is installed and signed in; none on any failure.
export async function pickWebAgentProvider(bridge: VenueAgentBridge | undefined): Promise<AgentProviderId | null> {
  if (!bridge) return null
  try {
    const statuses = await bridge.providers()
    const ready = (id: AgentProviderId) =>
      Array.isArray(statuses) && statuses.some((s) => s?.id === id && s.installed === true && s.authenticated === true)
    return providersWith("webTools").find((p) => ready(p.id))?.id ?? null
  } catch {
    return null
  }
}

export function venueActivityLabel(tool: string): string {
  const known = toolActivityLabel(tool)
  if (known) return known
  const lower = tool.toLowerCase()
  return ["fetch", "url", "web", "search"].some((word) => lower.includes(word)) ? "Reading the web" : "Working"
}

export type VenueTurnRequest = {
  conversationId: string
  provider: AgentProviderId
  prompt: string
  onActivity: (activity: string) => void
}

export async function runVenueAgentTurn(
  bridge: VenueAgentBridge | undefined,
  { conversationId, provider, prompt, onActivity }: VenueTurnRequest,
): Promise<VenueCandidate[]> {
  if (!bridge) throw new Error("The agent bridge is unavailable.")
  const turnId = crypto.randomUUID()
  let streamed = ""
  let final: string | undefined
  let failure: string | undefined
  const stop = bridge.onEvent((envelope) => {
    if (envelope.conversationId !== conversationId) return
    if (envelope.turnId !== undefined && envelope.turnId !== turnId) return
    const event = envelope.event
    switch (event.kind) {
      case "stream-message":
        streamed += event.text
        break
      case "final-message":
        final = event.text
        break
      case "error":
        failure = event.message
        break
      case "progress":
      case "activity":
        onActivity(event.label ?? event.text)
        break
      case "tool-use-start":
        onActivity(venueActivityLabel(event.tool))
        break
      default:
        break
    }
  })
  try {
    await bridge.send({ conversationId, provider, prompt, turnId, webTools: true })
  } finally {
    stop()
  }
  if (failure !== undefined) throw new Error(failure)
  const answer = (final ?? streamed).trim()
  if (answer === "") throw new Error("The AI returned no answer.")
  return parseVenueReply(answer)
}
