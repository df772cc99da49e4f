// The status of each provider: read on mount, merged with every status the agent reports later.
import { useCallback, useEffect, useRef, useState } from "react"
import type { AgentClient, AgentProviderStatus } from "../agentClient"
import { isAgentProviderId } from "../../core/stores/agentProviders"
import type { ProviderStatusMap } from "./providerReadiness"

function merge(map: ProviderStatusMap, statuses: readonly Partial<AgentProviderStatus>[]): ProviderStatusMap {
  const next = { ...map }
  for (const status of statuses) {
    const id = status.provider ?? status.id
    if (isAgentProviderId(id)) next[id] = { ...next[id], ...status }
  }
  return next
}

export function useProviderStatus(agent: AgentClient | undefined, probeOnMount = false) {
  const [statuses, setStatuses] = useState<ProviderStatusMap>({})
  const refreshing = useRef<Promise<void> | null>(null)
  const add = useCallback((list: unknown) => {
    if (Array.isArray(list)) setStatuses((map) => merge(map, list as Partial<AgentProviderStatus>[]))
  }, [])

  useEffect(() => {
    if (!agent) return
    let live = true
    const guard = (list: unknown) => live && add(list)
    void agent.providers().then(guard, () => {})
    if (probeOnMount) void agent.probe().then(guard, () => {})
    const stop = agent.onProviderStatus((status) => guard([status]))
    return () => {
      live = false
      stop()
    }
  }, [agent, probeOnMount, add])

  const refreshProviders = useCallback(() => {
    if (!agent) return Promise.resolve()
    refreshing.current ??= agent
      .probe(undefined, { force: true })
      .then(add, () => {})
      .finally(() => (refreshing.current = null))
    return refreshing.current
  }, [agent, add])

  return { statuses, refreshProviders }
}
