// Gives the host bridge its `agent` member: the engine's agent client over the bridge's own commands.
import type { FenkBridge } from "../core/bridge/bridge"
import { hostInvoke, pickFiles } from "../core/bridge/hostTransport"
import { createAgentClient, type AgentClient } from "./agentClient"

export function attachAgentClient(bridge: FenkBridge): AgentClient {
  if (bridge.agent) return bridge.agent as AgentClient
  const agent = createAgentClient({ invoke: hostInvoke, pickFiles: (options) => pickFiles(options) })
  bridge.agent = agent
  return agent
}

export function getAgentClient(): AgentClient | undefined {
  return typeof window === "undefined" ? undefined : (window.fenk?.agent as AgentClient | undefined)
}
