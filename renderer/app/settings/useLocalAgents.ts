// The local agents' statuses for the settings: probed when the section opens and on "Refresh".
import { useState } from "react"
import type { AgentProviderStatus } from "../../assistant/agentClient"
import { AGENT_PROVIDERS } from "../../core/stores/agentProviders"
import { useProviderStatus } from "../../assistant/panel/useProviderStatus"
import { getAgentClient } from "../../assistant/agentBridge"

export function useLocalAgents() {
  const agent = getAgentClient()
  const { statuses, refreshProviders } = useProviderStatus(agent, true)
  const [refreshing, setRefreshing] = useState(false)
  const list = AGENT_PROVIDERS.flatMap((provider) => {
    const status = statuses[provider.id]
    return status ? [{ ...status, id: provider.id } as AgentProviderStatus] : []
  })
  const refresh = () => {
    setRefreshing(true)
    void refreshProviders().finally(() => setRefreshing(false))
  }
  return { statuses: list, refreshing, canRefresh: agent !== undefined, refresh }
}
