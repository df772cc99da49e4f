// The models every panel's menu offers, loaded from the engine at most one request at a time.
import { useSyncExternalStore } from "react"
import type { AgentModel } from "../agentClient"
import { createListeners } from "../../core/stores/store"
import { getAgentClient } from "../agentBridge"

export type ModelsState = { models: AgentModel[]; loading: boolean; loaded: boolean }

let state: ModelsState = { models: [], loading: false, loaded: false }
let running: Promise<void> | null = null
const listeners = createListeners()

function set(next: Partial<ModelsState>) {
  state = { ...state, ...next }
  listeners.notify()
}

export const getModelsState = () => state

export function loadModels(): Promise<void> {
  if (running) return running
  set({ loading: true })
  const agent = getAgentClient()
  running = (async () => {
    try {
      const models = agent ? await agent.models() : []
      // An empty answer after a good one is a passing hiccup (the engine restarting), not "no models".
      const kept = models.length === 0 && state.loaded && state.models.length > 0 ? state.models : models
      set({ models: kept, loading: false, loaded: true })
    } catch {
      set({ loading: false })
    } finally {
      running = null
    }
  })()
  return running
}

const subscribe = listeners.add

export const useModelsStore = (): ModelsState => useSyncExternalStore(subscribe, getModelsState, getModelsState)

/** @internal For tests. */
export function resetModelsStore() {
  state = { models: [], loading: false, loaded: false }
  running = null
}
