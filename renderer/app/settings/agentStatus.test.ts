import { describe, expect, it } from "vitest"
import type { AgentProviderStatus } from "../../assistant/agentClient"
import { agentStatusText, agentStatusTone } from "./agentStatus"
import { mcpRowStatus, type McpRow } from "./mcpRows"

const agent = (status: string, more: Partial<AgentProviderStatus> = {}): AgentProviderStatus => ({
  provider: "codex",
  id: "codex",
  installed: false,
  authenticated: false,
  status,
  detail: "",
  ...more,
})

describe("local agent status", () => {
  it.each([
    [agent("connected"), "Connected", "success"],
    [agent("ready", { installed: true }), "Ready", "warning"],
    [agent("ready"), "Ready", "muted"],
    [agent("checking"), "Checking connection...", "warning"],
    [agent("not-authenticated", { installed: true }), "Run `codex login`", "warning"],
    [agent("not-authenticated", { id: "claude", installed: true }), "Run `claude auth login`", "warning"],
    [agent("not-authenticated", { detail: "Token expired" }), "Token expired", "muted"],
    [agent("not-connected"), "Could not connect", "muted"],
    [agent("external-config"), "Configured externally", "muted"],
    [agent("unknown", { authenticated: true }), "Signed in", "warning"],
    [agent("unknown", { installed: true }), "Run `codex login`", "warning"],
    [agent("unknown"), "Not installed", "muted"],
  ])("%o reads %s with a %s dot", (status, text, tone) => {
    expect(agentStatusText(status)).toBe(text)
    expect(agentStatusTone(status)).toBe(tone)
  })
})

const row = (more: Partial<McpRow>): McpRow => ({
  integration: "codexCLI",
  configPath: "",
  active: false,
  installed: false,
  configIssue: "",
  ...more,
})

describe("MCP integration rows", () => {
  it.each([
    [row({}), "Not configured", false, "muted"],
    [
      row({
        connected: true,
        activeConnections: 2,
        liveToolCount: 9,
        expectedToolCount: 12,
        liveToolSurfaceIssue: "3 missing",
      }),
      "Connected now (2 sessions) · 9/12 live tools · 3 missing",
      true,
      "warning",
    ],
    [row({ connected: true, liveToolCount: 4 }), "Connected now · 4 live tools", false, "success"],
    [row({ targetInstalled: false }), "Target agent app not detected", false, "muted"],
    [row({ installed: true, needsUpdate: true }), "Installed entry needs update", true, "warning"],
    [
      row({ installed: true, verification: { verified: true, toolCount: 12 } }),
      "Verified 12 MCP tools",
      false,
      "success",
    ],
    [row({ installed: true, verification: { verified: false } }), "MCP verification failed", true, "warning"],
    [row({ installed: true, targetInstalled: false }), "Target agent app not detected", true, "warning"],
    [row({ installed: true, launchable: false }), "Configured command is not executable", true, "warning"],
    [row({ installed: true, launchable: true, active: true }), "Configured command is executable", false, "success"],
    [row({ installed: true, error: "permission denied" }), "permission denied", true, "warning"],
  ])("%o reads %s", (mcp, text, error, tone) => expect(mcpRowStatus(mcp)).toEqual({ text, error, tone }))
})
