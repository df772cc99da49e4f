// The one place the settings stores touch the agent client of the host bridge: only its configuration
// members. Looked up at each use, because the bridge may be absent (a plain browser) or arrive later.
import type { AgentProviderId } from "./agentProviders"

export type ModelByProvider = Partial<Record<AgentProviderId, string>>

/// The engine's assistant settings.
export type AgentConfig = {
  provider: AgentProviderId
  modelByProvider: ModelByProvider
  webAccessEnabled: boolean
}

/// What an update may carry: a null model clears that provider's choice.
export type AgentConfigUpdate = {
  provider?: AgentProviderId
  modelByProvider?: Partial<Record<AgentProviderId, string | null>>
  webAccessEnabled?: boolean
}

export type AgentConfigBridge = {
  config: () => Promise<unknown>
  updateConfig: (update: AgentConfigUpdate) => Promise<unknown>
  onConfig: (handler: (config: unknown) => void) => () => void
}

export function getAgentBridge(): AgentConfigBridge | undefined {
  if (typeof window === "undefined") return undefined
  const bridge = (window as unknown as { fenk?: { agent?: unknown } }).fenk
  const agent = bridge?.agent
  return agent && typeof agent === "object" ? (agent as AgentConfigBridge) : undefined
}
