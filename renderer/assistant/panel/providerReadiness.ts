// Whether a provider can take a turn, what the composer says when it cannot, and the model menu's groups.
import type { AgentModel, AgentProviderStatus } from "../agentClient"
import { AGENT_PROVIDERS, MODEL_MENU_PROVIDER_ORDER, type AgentProviderId } from "../../core/stores/agentProviders"

export type ProviderStatusMap = Partial<Record<AgentProviderId, Partial<AgentProviderStatus>>>

const providerOf = (id: AgentProviderId) => AGENT_PROVIDERS.find((p) => p.id === id)!

/// Without a known status a provider counts as ready.
export const isProviderReady = (status: Partial<AgentProviderStatus> | undefined): boolean =>
  !status || (status.installed === true && status.authenticated === true)

const REFRESH = "Refresh in Settings → AI assistant"

export function providerWarning(provider: AgentProviderId, status: Partial<AgentProviderStatus> | undefined) {
  if (isProviderReady(status)) return null
  if (!status!.installed) return `${provider} not found on this machine`
  // A sign-in done in a terminal, or a program that answers again, shows once the status is looked at again.
  const detail = status!.detail?.trim()
  if (status!.status === "not-connected" && detail) return `${detail}. ${REFRESH} to look again`
  return `${detail || signInHint(provider)}, then ${REFRESH}`
}

// Claude Code has no `login` command: `claude login` would be read as a prompt.
export const signInHint = (provider: AgentProviderId) =>
  provider === "claude" ? "Sign in: run `claude auth login`" : `Sign in: run \`${provider} login\``

export const NO_MODELS_TEXT = `No models — sign in to ${AGENT_PROVIDERS.map((p) => p.displayName).join(" or ")}.`

export type ModelGroup = { provider: AgentProviderId; vendorName: string; models: AgentModel[] }

/// One group per provider, claude first, default models first, empty groups left out.
export function modelGroups(models: readonly AgentModel[]): ModelGroup[] {
  return MODEL_MENU_PROVIDER_ORDER.map((provider) => ({
    provider,
    vendorName: providerOf(provider).vendorName,
    models: models
      .filter((model) => model.provider === provider)
      .sort((a, b) => Number(b.isDefault === true) - Number(a.isDefault === true)),
  })).filter((group) => group.models.length > 0)
}

export function isModelSelected(model: AgentModel, provider: AgentProviderId, modelId: string | undefined): boolean {
  if (model.provider !== provider) return false
  return modelId ? model.id === modelId : model.isDefault === true
}
