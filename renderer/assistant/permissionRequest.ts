// The pending permission request of a conversation, built from its event, and the texts of the three answers.
import type { AgentStreamEvent, EditDiffPreview, PermissionScope } from "./agentEvents"
import type { PermissionDecision } from "./agentClient"

export type PermissionRequest = {
  id: string
  tool: string
  input: unknown
  title?: string
  description?: string
  blockedPath?: string
  scope?: PermissionScope
  diff?: EditDiffPreview
  suggestions?: unknown
  /// When the card appeared (milliseconds): how long it has waited.
  shownAt?: number
}

/// The engine withdraws a card left unanswered this long.
export const PERMISSION_EXPIRY_MINUTES = 15

export const DECISION_TEXTS: Record<PermissionDecision, string> = {
  allow: "Allowed once",
  "always-allow": "Always allowed",
  deny: "Denied",
}

export function permissionRequestFrom(
  event: Extract<AgentStreamEvent, { kind: "permission-request" }>,
): PermissionRequest {
  const request: PermissionRequest = { id: event.id, tool: event.tool, input: event.input }
  if (event.title !== undefined) request.title = event.title
  if (event.description !== undefined) request.description = event.description
  if (event.blockedPath !== undefined) request.blockedPath = event.blockedPath
  if ("scope" in event) request.scope = event.scope
  if ("diff" in event) request.diff = event.diff
  if ("suggestions" in event) request.suggestions = event.suggestions
  return request
}

/// The activity row of a request: its title, else "Permission needed for <tool>", plus the blocked path.
export function permissionActivityText(request: PermissionRequest): string {
  if (request.title) return request.title
  const base = `Permission needed for ${request.tool}`
  return request.blockedPath ? `${base}: ${request.blockedPath}` : base
}

const FILE_SCOPES = new Set(["workspace-file-write", "workspace-file-create", "workspace-file-import"])

export function alwaysAllowLabel(request: PermissionRequest): string {
  return request.scope && FILE_SCOPES.has(request.scope.kind) ? "Always allow this file" : "Always allow"
}
