// What the settings show for a local agent's status: a short text and the colour of its dot.
import type { AgentProviderStatus } from "../../assistant/agentClient"

export type DotTone = "success" | "warning" | "muted"

// Claude Code has no `login` command: it signs in with `claude auth login`.
const loginHint = (id: string) => (id === "claude" ? "Run `claude auth login`" : `Run \`${id} login\``)

export function agentStatusText(status: AgentProviderStatus): string {
  switch (status.status) {
    case "connected":
      return "Connected"
    case "ready":
      return "Ready"
    case "checking":
      return "Checking connection..."
    case "not-installed":
      return "Not installed"
    case "not-authenticated":
      return status.detail || loginHint(status.id)
    case "not-connected":
      return status.detail || "Could not connect"
    case "external-config":
      return "Configured externally"
    default:
      if (status.authenticated) return "Signed in"
      if (status.installed) return status.detail || loginHint(status.id)
      return "Not installed"
  }
}

export function agentStatusTone(status: AgentProviderStatus): DotTone {
  if (status.status === "connected") return "success"
  if (status.status === "checking") return "warning"
  return status.authenticated || status.installed ? "warning" : "muted"
}
