// One event of a streamed assistant turn, and the strict checks every event passes before anyone sees it: a
// member not listed for its kind, a wrong type or an unknown kind makes the whole event invalid.

export type ActivityStatus = "started" | "completed" | "failed" | "waiting"

export type PermissionScope = {
  kind: "workspace-file-write" | "workspace-file-create" | "workspace-file-import"
  root: string
  path: string
}

export type EditDiffPreview = {
  path: string
  unified: string
  addedLines: number
  removedLines: number
  truncated: boolean
}

type ToolMembers = {
  id?: string
  server?: string
  tool: string
  args?: unknown
  label?: string
  dispatchReady?: boolean
}

export type AgentStreamEvent =
  | { kind: "stream-message"; text: string }
  | { kind: "final-message"; text: string }
  | { kind: "thinking-start"; node?: string; label?: string }
  | { kind: "thinking"; text: string; node?: string }
  | { kind: "progress"; text: string; node?: string; status?: ActivityStatus; label?: string }
  | { kind: "activity"; text: string; node?: string; status?: ActivityStatus; label?: string; data?: unknown }
  | ({ kind: "tool-use-start" } & ToolMembers)
  | ({ kind: "tool-use-delta"; argsDelta?: string } & ToolMembers)
  | { kind: "tool-result"; id?: string; server?: string; tool: string; result?: unknown; isError?: boolean }
  | {
      kind: "permission-request"
      id: string
      tool: string
      input: unknown
      title?: string
      description?: string
      blockedPath?: string
      scope?: PermissionScope
      diff?: EditDiffPreview
      suggestions?: unknown
    }
  | { kind: "done"; usage?: unknown }
  | { kind: "error"; message: string }

export type AgentStreamEnvelope = { conversationId: string; turnId?: string; event: AgentStreamEvent }

type Check = (value: unknown) => boolean
type Member = { check: Check; required?: boolean }

const text: Check = (v) => typeof v === "string"
const bool: Check = (v) => typeof v === "boolean"
const any: Check = () => true
const count: Check = (v) => typeof v === "number" && Number.isInteger(v) && v >= 0
const status: Check = (v) => v === "started" || v === "completed" || v === "failed" || v === "waiting"

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v)

function exactly(value: unknown, members: Record<string, Check>, allRequired: boolean): boolean {
  if (!isRecord(value)) return false
  for (const key of Object.keys(value)) if (!(key in members) || !members[key](value[key])) return false
  return !allRequired || Object.keys(members).every((key) => key in value)
}

const scope: Check = (v) =>
  exactly(
    v,
    {
      kind: (k) => k === "workspace-file-write" || k === "workspace-file-create" || k === "workspace-file-import",
      root: text,
      path: text,
    },
    true,
  )

const diff: Check = (v) =>
  exactly(v, { path: text, unified: text, addedLines: count, removedLines: count, truncated: bool }, true)

const required = (check: Check): Member => ({ check, required: true })
const optional = (check: Check): Member => ({ check })

const tool = {
  id: optional(text),
  server: optional(text),
  tool: required(text),
  args: optional(any),
  label: optional(text),
  dispatchReady: optional(bool),
}
const progress = { text: required(text), node: optional(text), status: optional(status), label: optional(text) }

const SCHEMAS: Record<AgentStreamEvent["kind"], Record<string, Member>> = {
  "stream-message": { text: required(text) },
  "final-message": { text: required(text) },
  "thinking-start": { node: optional(text), label: optional(text) },
  thinking: { text: required(text), node: optional(text) },
  progress,
  activity: { ...progress, data: optional(any) },
  "tool-use-start": tool,
  "tool-use-delta": { ...tool, argsDelta: optional(text) },
  "tool-result": {
    id: optional(text),
    server: optional(text),
    tool: required(text),
    result: optional(any),
    isError: optional(bool),
  },
  "permission-request": {
    id: required(text),
    tool: required(text),
    input: required(any),
    title: optional(text),
    description: optional(text),
    blockedPath: optional(text),
    scope: optional(scope),
    diff: optional(diff),
    suggestions: optional(any),
  },
  done: { usage: optional(any) },
  error: { message: required(text) },
}

export function isAgentStreamEvent(value: unknown): value is AgentStreamEvent {
  if (!isRecord(value) || typeof value.kind !== "string" || !Object.hasOwn(SCHEMAS, value.kind)) return false
  const schema = SCHEMAS[value.kind as AgentStreamEvent["kind"]]
  for (const [key, member] of Object.entries(value)) {
    if (key === "kind") continue
    const rule = schema[key]
    if (!rule) return false
    // An optional text is absent or a text: undefined counts as absent, null does not (input and "any" accept it).
    if (member === undefined && !rule.required) continue
    if (!rule.check(member)) return false
  }
  for (const [key, rule] of Object.entries(schema)) if (rule.required && !(key in value)) return false
  if (value.kind === "tool-use-delta" && !("args" in value) && typeof value.argsDelta !== "string") return false
  return true
}

export function isAgentStreamEnvelope(value: unknown): value is AgentStreamEnvelope {
  return (
    isRecord(value) &&
    typeof value.conversationId === "string" &&
    (value.turnId === undefined || typeof value.turnId === "string") &&
    isAgentStreamEvent(value.event)
  )
}
