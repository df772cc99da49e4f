// Assistant settings: provider, model per provider, web access. Local storage gives the start values;
// the engine's agent configuration, when the bridge has one, overrides them and every change goes back.
import { useSyncExternalStore } from "react"
import { getAgentBridge, type AgentConfigUpdate, type ModelByProvider } from "./agentConfigBridge"
import {
  AGENT_PROVIDER_IDS,
  DEFAULT_AGENT_PROVIDER,
  isAgentProviderId,
  type AgentProviderId,
} from "./agentProviders"
import { createListeners, useStore } from "./store"
import { readText, writeText } from "./storage"

const PROVIDER_KEY = "fenk.provider"
const MODELS_KEY = "fenk.agent.modelByProvider"
const WEB_ACCESS_KEY = "fenk.agentWebAccessEnabled"

/// Keeps one non-blank model text per known provider, unchanged; everything else is dropped.
export function modelRecordFrom(value: unknown): ModelByProvider {
  const record: ModelByProvider = {}
  if (!value || typeof value !== "object") return record
  const source = value as Record<string, unknown>
  for (const id of AGENT_PROVIDER_IDS) {
    const model = source[id]
    if (typeof model === "string" && model.trim() !== "") record[id] = model
  }
  return record
}

export function parseModelRecord(text: string | null): ModelByProvider {
  if (!text) return {}
  try {
    return modelRecordFrom(JSON.parse(text))
  } catch {
    return {}
  }
}

const storedProvider = readText(PROVIDER_KEY)
let provider: AgentProviderId = isAgentProviderId(storedProvider) ? storedProvider : DEFAULT_AGENT_PROVIDER
let models: ModelByProvider = parseModelRecord(readText(MODELS_KEY))
let webAccess = readText(WEB_ACCESS_KEY) !== "false"

const providerListeners = createListeners() // provider and models
const webAccessListeners = createListeners()

// The changes made here, and the updates the engine has not answered yet. The engine serves requests side by side:
// an answer asked for before a change, or while an update was on its way, may not hold it and would undo here what
// the user just chose.
let changes = 0
let updating = 0

function sendUpdate(update: AgentConfigUpdate) {
  changes++
  const bridge = getAgentBridge()
  if (!bridge) return
  updating++
  const settled = () => {
    updating--
  }
  try {
    void Promise.resolve(bridge.updateConfig(update)).then(settled, settled)
  } catch {
    // The settings controls never wait for the engine nor show its failures.
    settled()
  }
}

/// The engine's configuration as an update's answer tells it: the change is already here, and an answer that
/// came before an earlier update's may lack that one.
function applyUnlessUpdating(config: unknown): void {
  if (updating === 0) applyAgentConfig(config)
}

/// Takes the engine's configuration over the local one, writing through only what changed.
export function applyAgentConfig(config: unknown): void {
  if (!config || typeof config !== "object") return
  const next = config as Record<string, unknown>
  let providerChanged = false
  if (isAgentProviderId(next.provider) && next.provider !== provider) {
    provider = next.provider
    writeText(PROVIDER_KEY, provider)
    providerChanged = true
  }
  const nextModels = modelRecordFrom(next.modelByProvider)
  const modelsChanged = JSON.stringify(nextModels) !== JSON.stringify(models)
  if (modelsChanged) {
    models = nextModels
    writeText(MODELS_KEY, JSON.stringify(models))
  }
  const nextWebAccess = next.webAccessEnabled !== false
  if (nextWebAccess !== webAccess) {
    webAccess = nextWebAccess
    writeText(WEB_ACCESS_KEY, String(webAccess))
    webAccessListeners.notify()
  }
  if (providerChanged || modelsChanged) providerListeners.notify()
}

let connected = false

/// Mirrors the engine's configuration once the bridge exists: the app root calls it right after creating the
/// bridge; later calls do nothing. The engine may still be starting then (the agent client waits less than a
/// warm-up), so the configuration is read again on the first "ready".
export function connectAgentConfig(): void {
  if (connected) return
  const bridge = getAgentBridge()
  if (!bridge) return
  connected = true
  const read = () => {
    const asked = changes
    const quiet = updating === 0
    const apply = (config: unknown) => {
      if (quiet && changes === asked) applyAgentConfig(config)
    }
    try {
      void Promise.resolve(bridge.config()).then(apply, () => {})
    } catch {
      // A bridge without configuration support leaves the local settings in charge.
    }
  }
  read()
  try {
    bridge.onConfig(applyUnlessUpdating)
  } catch {
    // As above.
  }
  const host = (
    window as unknown as { fenk?: { onEngineStatus?: (handler: (event: { status?: unknown }) => void) => () => void } }
  ).fenk
  let stop: (() => void) | undefined
  let seenReady = false
  stop = host?.onEngineStatus?.((event) => {
    if (seenReady || event?.status !== "ready") return
    seenReady = true
    read()
    stop?.()
  })
}

export const agentSettingsStore = {
  getProvider: (): AgentProviderId => provider,
  getModel: (id: AgentProviderId): string | undefined => models[id],
  getModels: (): ModelByProvider => models,
  getWebAccess: (): boolean => webAccess,
  setProvider(next: AgentProviderId) {
    provider = next
    writeText(PROVIDER_KEY, next)
    providerListeners.notify()
    sendUpdate({ provider: next })
  },
  setModel(id: AgentProviderId, model: string | null | undefined) {
    const kept = typeof model === "string" && model.trim() !== "" ? model : null
    const next = { ...models }
    if (kept === null) delete next[id]
    else next[id] = kept
    models = next
    writeText(MODELS_KEY, JSON.stringify(models))
    providerListeners.notify()
    sendUpdate({ modelByProvider: { [id]: kept } })
  },
  setWebAccess(on: boolean) {
    webAccess = on
    writeText(WEB_ACCESS_KEY, String(on))
    webAccessListeners.notify()
    sendUpdate({ webAccessEnabled: on })
  },
  subscribeProvider: providerListeners.add,
  subscribeWebAccess: webAccessListeners.add,
}

const providerStore = { get: agentSettingsStore.getProvider, subscribe: providerListeners.add }
const webAccessStore = { get: agentSettingsStore.getWebAccess, subscribe: webAccessListeners.add }

export const useAgentProvider = (): AgentProviderId => useStore(providerStore)
export const useAgentWebAccess = (): boolean => useStore(webAccessStore)
export function useAgentModel(id: AgentProviderId): string | undefined {
  const get = () => models[id]
  return useSyncExternalStore(providerListeners.add, get, get)
}
