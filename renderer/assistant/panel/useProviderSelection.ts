// The provider and model a panel sends with. An empty chat follows the stored settings; a pick is stored.
import { useCallback, useEffect, useState } from "react"
import { agentSettingsStore, useAgentModel, useAgentProvider } from "../../core/stores/agentSettingsStore"
import type { AgentClient, AgentModel } from "../agentClient"
import { AGENT_PROVIDERS, type AgentProviderId } from "../../core/stores/agentProviders"
import { loadModels, useModelsStore } from "./modelsStore"
import { isProviderReady, providerWarning, type ProviderStatusMap } from "./providerReadiness"

// Providers whose models were asked for again once the engine was ready; once per renderer.
const reloadedFor = new Set<AgentProviderId>()
// Providers whose models were asked for since they last became ready (signed in while the app runs): asked once
// per readiness, so a list that still lacks them is not asked for again and again.
const reloadedWhileReady = new Set<AgentProviderId>()

type SelectionInput = {
  agent: AgentClient | undefined
  statuses: ProviderStatusMap
  engineReady: boolean
  messageCount: number
  streaming: boolean
  cancel: () => void
  newChat: () => void
}

export function useProviderSelection({
  agent,
  statuses,
  engineReady,
  messageCount,
  streaming,
  cancel,
  newChat,
}: SelectionInput) {
  const storedProvider = useAgentProvider()
  const [provider, setProvider] = useState<AgentProviderId>(storedProvider)
  const [model, setModel] = useState<string | undefined>(() => agentSettingsStore.getModel(storedProvider))
  const [label, setLabel] = useState<string | null>(null)
  const storedModel = useAgentModel(provider)
  const models = useModelsStore()
  const empty = messageCount === 0 && !streaming
  const status = statuses[provider]

  useEffect(() => {
    if (!empty) return
    if (storedProvider !== provider) {
      setProvider(storedProvider)
      setModel(agentSettingsStore.getModel(storedProvider))
      setLabel(null)
    }
    // Only the stored provider and model drive this; the panel's own changes must not bounce back.
  }, [storedProvider])

  useEffect(() => {
    // The panel's own pick comes back here through the store: that is no change.
    if (!empty || storedProvider !== provider || storedModel === model) return
    setModel(storedModel)
    setLabel(null)
  }, [storedModel])

  const capabilities = AGENT_PROVIDERS.find((p) => p.id === provider)!
  useEffect(() => {
    if (agent && capabilities.prewarm && status?.installed && status.authenticated && engineReady)
      agent.prewarm(provider)
  }, [agent, capabilities.prewarm, status?.installed, status?.authenticated, engineReady, provider])

  useEffect(() => {
    if (!models.loaded && !models.loading) void loadModels()
    // On mount only: a failed load is retried by the next panel or the engine-ready reload below.
  }, [])

  useEffect(() => {
    if (!engineReady || !models.loaded) return
    for (const p of AGENT_PROVIDERS) {
      if (!p.modelsRequireEngineReady || reloadedFor.has(p.id)) continue
      if (models.models.some((m) => m.provider === p.id)) continue
      reloadedFor.add(p.id)
      void loadModels()
    }
  }, [engineReady, models])

  useEffect(() => {
    if (!models.loaded) return
    for (const p of AGENT_PROVIDERS) {
      const known = statuses[p.id]
      if (!known) continue
      if (!isProviderReady(known)) {
        reloadedWhileReady.delete(p.id)
        continue
      }
      if (reloadedWhileReady.has(p.id) || models.models.some((m) => m.provider === p.id)) continue
      reloadedWhileReady.add(p.id)
      void loadModels()
    }
  }, [statuses, models])

  useEffect(() => {
    if (!model || !models.loaded) return
    const offered = models.models.filter((m) => m.provider === provider)
    if (offered.length === 0) return
    const known = offered.find((m) => m.id === model)
    if (known) {
      setLabel(known.label)
      return
    }
    setModel(undefined)
    setLabel(null)
    agentSettingsStore.setModel(provider, null)
  }, [model, models, provider])

  const pickModel = useCallback(
    (picked: AgentModel) => {
      if (picked.provider !== provider && messageCount > 0) {
        // Only an answer still streaming is stopped: an idle chat is not marked "Response stopped.".
        if (streaming) cancel()
        newChat()
      }
      setProvider(picked.provider)
      setModel(picked.id)
      setLabel(picked.label)
      agentSettingsStore.setProvider(picked.provider)
      agentSettingsStore.setModel(picked.provider, picked.id)
    },
    [provider, messageCount, streaming, cancel, newChat],
  )

  return {
    provider,
    model,
    label,
    models,
    pickModel,
    ready: isProviderReady(status),
    warning: providerWarning(provider, status),
  }
}
