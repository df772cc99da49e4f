// The two assistant providers the settings and the chat choose between.

export type AgentProviderId = "codex" | "claude"

export type AgentProviderCapability = "webTools" | "prewarm" | "coldStartNotice" | "modelsRequireEngineReady"

export type AgentProvider = {
  id: AgentProviderId
  displayName: string
  vendorName: string
  settingsLabel: string
} & Record<AgentProviderCapability, boolean>

export const DEFAULT_AGENT_PROVIDER: AgentProviderId = "codex"

export const AGENT_PROVIDERS: readonly AgentProvider[] = [
  {
    id: "codex",
    displayName: "Codex",
    vendorName: "OpenAI",
    settingsLabel: "Codex · GPT-5",
    webTools: true,
    prewarm: true,
    coldStartNotice: true,
    modelsRequireEngineReady: true,
  },
  {
    id: "claude",
    displayName: "Claude",
    vendorName: "Anthropic",
    settingsLabel: "Claude · Opus 4.8",
    webTools: true,
    prewarm: false,
    coldStartNotice: false,
    modelsRequireEngineReady: false,
  },
]

export const AGENT_PROVIDER_IDS: readonly AgentProviderId[] = AGENT_PROVIDERS.map((p) => p.id)

export const isAgentProviderId = (value: unknown): value is AgentProviderId =>
  typeof value === "string" && (AGENT_PROVIDER_IDS as readonly string[]).includes(value)

export const providersWith = (capability: AgentProviderCapability): AgentProvider[] =>
  AGENT_PROVIDERS.filter((p) => p[capability])

/// The model menu lists "claude" first.
export const MODEL_MENU_PROVIDER_ORDER: readonly AgentProviderId[] = ["claude", "codex"]
