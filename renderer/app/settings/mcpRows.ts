// One agent app's MCP integration as the settings show it: the bridge's status merged with its live
// connection, and the one line of text and dot colour that sum it up.
import type { DotTone } from "./agentStatus"

export type McpVerification = { verified: boolean; toolCount?: number; verifyIssue?: string }

export type McpRow = {
  integration: string
  configPath: string
  active: boolean
  installed: boolean
  configIssue: string
  targetInstalled?: boolean
  targetIssue?: string
  needsUpdate?: boolean
  launchable?: boolean
  launchIssue?: string
  error?: string
  connected?: boolean
  activeConnections?: number
  liveToolCount?: number
  expectedToolCount?: number
  liveToolSurfaceIssue?: string
  verification?: McpVerification
  busy?: boolean
  verifying?: boolean
}

const text = (value: unknown) => (typeof value === "string" ? value : "")
const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : undefined)
const flag = (value: unknown) => (typeof value === "boolean" ? value : undefined)

/// A row from a status record of the bridge; null when it names no integration.
export function mcpRowFrom(record: unknown): McpRow | null {
  if (!record || typeof record !== "object") return null
  const r = record as Record<string, unknown>
  if (!text(r.integration)) return null
  return {
    integration: text(r.integration),
    configPath: text(r.configPath),
    active: r.active === true,
    installed: r.installed === true,
    configIssue: text(r.configIssue),
    targetInstalled: flag(r.targetInstalled),
    targetIssue: text(r.targetIssue) || undefined,
    needsUpdate: r.needsUpdate === true,
    launchable: flag(r.launchable),
    launchIssue: text(r.launchIssue) || undefined,
  }
}

/// Copies the live connection of the same integration onto the row.
export function withConnection(row: McpRow, connections: readonly unknown[]): McpRow {
  const match = connections.find(
    (c) => !!c && typeof c === "object" && (c as { integration?: unknown }).integration === row.integration,
  ) as Record<string, unknown> | undefined
  if (!match) return row
  return {
    ...row,
    connected: match.connected === true,
    activeConnections: count(match.activeConnections),
    liveToolCount: count(match.liveToolCount),
    expectedToolCount: count(match.expectedToolCount),
    liveToolSurfaceIssue: text(match.liveToolSurfaceIssue) || undefined,
  }
}

export function verificationFrom(answer: unknown): McpVerification {
  const r = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>
  return { verified: r.verified === true, toolCount: count(r.toolCount), verifyIssue: text(r.verifyIssue) || undefined }
}

function connectedText(row: McpRow): string {
  const sessions = row.activeConnections ?? 0
  let line = sessions > 1 ? `Connected now (${sessions} sessions)` : "Connected now"
  if (row.liveToolCount !== undefined)
    line +=
      row.expectedToolCount !== undefined
        ? ` · ${row.liveToolCount}/${row.expectedToolCount} live tools`
        : ` · ${row.liveToolCount} live tools`
  if (row.liveToolSurfaceIssue) line += ` · ${row.liveToolSurfaceIssue}`
  return line
}

export function mcpRowStatus(row: McpRow): { text: string; error: boolean; tone: DotTone } {
  const targetMissing = row.targetInstalled === false
  const verifyFailed = row.verification !== undefined && !row.verification.verified
  const surfaceIssue = row.connected === true && !!row.liveToolSurfaceIssue
  const installedProblem = row.installed && (targetMissing || row.launchable === false)
  const warn =
    surfaceIssue ||
    !!row.error ||
    !!row.configIssue ||
    !!row.needsUpdate ||
    row.launchable === false ||
    verifyFailed ||
    (row.installed && targetMissing)
  const tone: DotTone = warn
    ? "warning"
    : row.connected || row.verification?.verified
      ? "success"
      : targetMissing
        ? "muted"
        : row.active
          ? "success"
          : "muted"
  const error =
    surfaceIssue || !!row.error || !!row.configIssue || !!row.needsUpdate || verifyFailed || installedProblem

  let line: string
  if (row.connected) line = connectedText(row)
  else if (row.error) line = row.error
  else if (row.configIssue) line = row.configIssue
  else if (targetMissing && !row.installed) line = row.targetIssue || "Target agent app not detected"
  else if (row.needsUpdate) line = "Installed entry needs update"
  else if (row.verification)
    line = row.verification.verified
      ? row.verification.toolCount !== undefined
        ? `Verified ${row.verification.toolCount} MCP tools`
        : "Verified MCP tools"
      : row.verification.verifyIssue || "MCP verification failed"
  else if (row.installed) {
    if (targetMissing) line = row.targetIssue || "Target agent app not detected"
    else if (row.launchable === false) line = row.launchIssue || "Configured command is not executable"
    else if (row.launchable === true) line = "Configured command is executable"
    else line = "Configured"
  } else line = "Not configured"
  return { text: line, error, tone }
}
