// Where the assistant works in the open manuscript folder, derived from its tool calls and announced as window
// events the workspace draws: edit previews, per-file reading and writing marks, and focus lines.
import { getProjectBridge } from "../core/bridge/bridge"
import { announceProjectWritten } from "../core/project/projectWritten"
import { bareToolName } from "./agentContract"
import type { AgentStreamEvent } from "./agentEvents"

export type WorkspaceAgentEdit = {
  agentId?: string
  agentLabel?: string
  phase: "editing" | "success" | "failed"
  operation: "edit" | "write" | "create" | "import"
  relPath: string
  root?: string
  oldText?: string
  newText?: string
  edits?: { oldText: string; newText: string; occurrence?: number }[]
  content?: string
  message: string
  at: number
}

export type WorkspaceAgentFileActivity = {
  agentId?: string
  agentLabel?: string
  kind: "reading" | "writing"
  phase: "active" | "success" | "failed"
  operation: "read" | "stat" | "check" | "edit" | "write" | "create" | "import"
  relPath: string
  root?: string
  message: string
  at: number
}

export type WorkspaceAgentFocus = {
  agentId?: string
  agentLabel?: string
  operation: "read" | "edit"
  relPath: string
  root?: string
  fromLine: number
  toLine: number
  message: string
  at: number
}

export const FOCUS_STAGGER_MS = 220
const EDITING = "fenk:workspace-agent-editing"
const FILE_ACTIVITY = "fenk:workspace-agent-file-activity"
const FOCUS = "fenk:workspace-agent-focus"

export type PresenceCaches = { editPreviews: Set<string>; fileActivities: Map<string, WorkspaceAgentFileActivity[]> }
export const createPresenceCaches = (): PresenceCaches => ({ editPreviews: new Set(), fileActivities: new Map() })

const dispatch = (name: string, detail: unknown) => window.dispatchEvent(new CustomEvent(name, { detail }))

function listen<T>(name: string, handler: (detail: T) => void): () => void {
  const listener = (event: Event) => {
    const detail = (event as CustomEvent<T>).detail
    if (detail) handler(detail)
  }
  window.addEventListener(name, listener)
  return () => window.removeEventListener(name, listener)
}

export const onWorkspaceAgentEditing = (handler: (edit: WorkspaceAgentEdit) => void) => listen(EDITING, handler)
export const onWorkspaceAgentFileActivity = (handler: (activity: WorkspaceAgentFileActivity) => void) =>
  listen(FILE_ACTIVITY, handler)
export const onWorkspaceAgentFocus = (handler: (focus: WorkspaceAgentFocus) => void) => listen(FOCUS, handler)
export const emitWorkspaceAgentFocus = (focus: WorkspaceAgentFocus) => dispatch(FOCUS, focus)

/// Dispatches focus records one after another, 220 ms apart, each stamped when it goes out.
function staggerFocus(records: WorkspaceAgentFocus[]) {
  records.forEach((record, index) => {
    const send = () => emitWorkspaceAgentFocus({ ...record, at: Date.now() })
    if (index === 0) send()
    else setTimeout(send, FOCUS_STAGGER_MS * index)
  })
}

type Args = Record<string, unknown>
const isObject = (value: unknown): value is Args => typeof value === "object" && value !== null && !Array.isArray(value)
const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined)
const positiveWhole = (value: unknown): value is number =>
  typeof value === "number" && Number.isInteger(value) && value > 0

export const fileName = (relPath: string): string =>
  relPath
    .split("/")
    .filter((piece) => piece !== "")
    .pop() ?? relPath

function agentLabelOf(args: Args): string | undefined {
  for (const key of ["agent_label", "agentLabel", "agent_role", "agentRole"]) {
    const value = text(args[key])
    if (value !== undefined) return value
  }
  return undefined
}

const WRITE_OPERATIONS: Record<string, WorkspaceAgentFileActivity["operation"]> = {
  apply_workspace_edit: "edit",
  write_workspace_file: "write",
  create_workspace_file: "create",
  import_workspace_attachment: "import",
}

function writingMessage(operation: string, name: string) {
  if (operation === "create") return `Fenk is creating ${name}`
  if (operation === "import") return `Fenk is importing ${name}`
  return `Fenk is editing ${name}`
}

function editPreview(agentId: string, tool: string, args: Args): WorkspaceAgentEdit | null {
  const relPath = text(args.rel_path)
  if (relPath === undefined) return null
  const base = { agentId, agentLabel: agentLabelOf(args), relPath, root: text(args.root), at: Date.now() }
  const name = fileName(relPath)
  if (tool === "apply_workspace_edit") {
    const edits = Array.isArray(args.edits)
      ? args.edits.filter(
          (e): e is Args =>
            isObject(e) &&
            typeof e.old_text === "string" &&
            typeof e.new_text === "string" &&
            (e.occurrence === undefined || positiveWhole(e.occurrence)),
        )
      : []
    if (edits.length === 0) return null
    const mapped = edits.map((e) => ({
      oldText: e.old_text as string,
      newText: e.new_text as string,
      ...(e.occurrence !== undefined ? { occurrence: e.occurrence as number } : {}),
    }))
    return {
      ...base,
      phase: "editing",
      operation: "edit",
      edits: mapped,
      oldText: mapped[0].oldText,
      newText: mapped[0].newText,
      message: `Fenk is editing ${name}`,
    }
  }
  if ((tool === "write_workspace_file" || tool === "create_workspace_file") && typeof args.content === "string") {
    const operation = tool === "create_workspace_file" ? "create" : "write"
    return {
      ...base,
      phase: "editing",
      operation,
      content: args.content,
      message: operation === "create" ? `Fenk is creating ${name}` : `Fenk is editing ${name}`,
    }
  }
  return null
}

function fileActivities(agentId: string, tool: string, args: Args): WorkspaceAgentFileActivity[] {
  const label = agentLabelOf(args)
  const root = text(args.root)
  const at = Date.now()
  const reading = (
    relPath: string,
    operation: "read" | "stat" | "check",
    itemLabel?: string,
  ): WorkspaceAgentFileActivity => ({
    agentId,
    agentLabel: itemLabel ?? label,
    kind: "reading",
    phase: "active",
    operation,
    relPath,
    root,
    message: operation === "check" ? `Fenk is checking ${fileName(relPath)}` : `Fenk is reading ${fileName(relPath)}`,
    at,
  })
  const relPath = text(args.rel_path)
  if ((tool === "read_workspace_file" || tool === "stat_workspace_file") && relPath !== undefined)
    return [reading(relPath, tool === "read_workspace_file" ? "read" : "stat")]
  if (tool === "check_workspace_files" || tool === "workspace_read_many") {
    const files = Array.isArray(args.files)
      ? args.files.filter((f): f is Args => isObject(f) && typeof f.rel_path === "string")
      : []
    return files.map((f) =>
      reading(f.rel_path as string, tool === "check_workspace_files" ? "check" : "read", agentLabelOf(f)),
    )
  }
  const operation = WRITE_OPERATIONS[tool]
  if (operation && relPath !== undefined)
    return [
      {
        agentId,
        agentLabel: label,
        kind: "writing",
        phase: "active",
        operation,
        relPath,
        root,
        message: writingMessage(operation, fileName(relPath)),
        at,
      },
    ]
  return []
}

function readFocus(agentId: string, tool: string, args: Args): WorkspaceAgentFocus[] {
  const items =
    tool === "read_workspace_file"
      ? [args]
      : tool === "workspace_read_many" && Array.isArray(args.files)
        ? args.files.filter(isObject)
        : []
  return items.flatMap((item) => {
    const relPath = text(item.rel_path)
    if (relPath === undefined || !positiveWhole(item.offset)) return []
    const from = item.offset
    const to = positiveWhole(item.limit) ? from + item.limit - 1 : from
    const range = from === to ? `${from}` : `${from}-${to}`
    return [
      {
        agentId,
        agentLabel: agentLabelOf(item) ?? agentLabelOf(args),
        operation: "read" as const,
        relPath,
        root: text(args.root),
        fromLine: from,
        toLine: to,
        message: `Fenk is reading ${fileName(relPath)}:${range}`,
        at: Date.now(),
      },
    ]
  })
}

function unwrapResult(result: unknown): Args | null {
  let value = result
  if (typeof value === "string") {
    try {
      value = JSON.parse(value)
    } catch {
      return null
    }
  }
  if (!isObject(value)) return null
  if (isObject(value.structuredContent)) return value.structuredContent
  if (isObject(value.payload)) return value.payload
  if (value.result !== undefined) return unwrapResult(value.result)
  if (typeof value.content === "string") return unwrapResult(value.content)
  if (Array.isArray(value.content)) {
    const item = value.content.find((c) => typeof c === "string" || (isObject(c) && typeof c.text === "string"))
    if (item !== undefined) return unwrapResult(typeof item === "string" ? item : (item as Args).text)
  }
  return "rel_path" in value || "files" in value || "start_line" in value ? value : null
}

function resultFocus(
  agentId: string,
  tool: string,
  result: unknown,
  remembered: WorkspaceAgentFileActivity[],
): WorkspaceAgentFocus[] {
  const content = unwrapResult(result)
  if (!content) return []
  const root = text(content.root) ?? remembered[0]?.root
  const label = agentLabelOf(content) ?? remembered[0]?.agentLabel
  const focusOf = (item: Args): WorkspaceAgentFocus[] => {
    const relPath = text(item.rel_path)
    if (relPath === undefined || !positiveWhole(item.start_line)) return []
    const to = positiveWhole(item.end_line) ? item.end_line : item.start_line
    const range = item.start_line === to ? `${item.start_line}` : `${item.start_line}-${to}`
    return [
      {
        agentId,
        agentLabel: label,
        operation: "read",
        relPath,
        root,
        fromLine: item.start_line,
        toLine: to,
        message: `Fenk is reading ${fileName(relPath)}:${range}`,
        at: Date.now(),
      },
    ]
  }
  if (tool === "read_workspace_file") return focusOf(content)
  if (tool === "workspace_read_many" && Array.isArray(content.files))
    return content.files.filter((f): f is Args => isObject(f) && typeof f.error !== "string").flatMap(focusOf)
  return []
}

function workspaceWrite(agentId: string, event: Extract<AgentStreamEvent, { kind: "activity" }>) {
  const data = event.data
  if (!isObject(data) || data.kind !== "workspace-write" || data.stage !== "result" || typeof data.relPath !== "string")
    return
  const result = text(data.result)
  const operation =
    data.operation === "create" || result === "created"
      ? "create"
      : data.operation === "import" || result === "imported"
        ? "import"
        : data.operation === "edit"
          ? "edit"
          : "write"
  const success = result === "written" || result === "created" || result === "imported"
  const name = fileName(data.relPath)
  const message = !success
    ? `Edit failed for ${name}`
    : operation === "create"
      ? `Created ${name}`
      : operation === "import"
        ? `Imported ${name}`
        : `Saved ${name}`
  const common = {
    agentId,
    agentLabel: text(data.agent_label),
    relPath: data.relPath,
    root: text(data.root),
    message,
    at: typeof data.at === "number" ? data.at : Date.now(),
  }
  const phase = success ? "success" : "failed"
  dispatch(EDITING, { ...common, phase, operation } satisfies WorkspaceAgentEdit)
  dispatch(FILE_ACTIVITY, { ...common, kind: "writing", phase, operation } satisfies WorkspaceAgentFileActivity)
  // What the assistant wrote is the project's as much as a save: it builds, and goes into the history.
  if (success && common.root) {
    announceProjectWritten({ root: common.root, path: common.relPath })
    getProjectBridge()?.writtenElsewhere(common.root)
  }
}

/// Announces what one event says about the assistant's place in the workspace (conversation id = agent id).
export function presenceForEvent(agentId: string, caches: PresenceCaches, event: AgentStreamEvent) {
  if (event.kind === "activity") return workspaceWrite(agentId, event)
  if (event.kind === "tool-use-start" || event.kind === "tool-use-delta") {
    if (!isObject(event.args)) return
    const tool = bareToolName(event.tool)
    const preview = editPreview(agentId, tool, event.args)
    if (preview) {
      const key =
        event.id ??
        `${tool}:${preview.relPath}:${preview.operation}:${(preview.oldText ?? preview.newText ?? preview.content ?? "").slice(0, 160)}`
      if (!caches.editPreviews.has(key)) {
        caches.editPreviews.add(key)
        dispatch(EDITING, preview)
      }
    }
    const activities = fileActivities(agentId, tool, event.args)
    if (activities.length === 0) return
    const key = event.id ?? `${tool}:${activities.map((a) => `${a.kind}:${a.operation}:${a.relPath}`).join("|")}`
    if (caches.fileActivities.has(key)) return
    caches.fileActivities.set(key, activities)
    for (const activity of activities) dispatch(FILE_ACTIVITY, activity)
    staggerFocus(readFocus(agentId, tool, event.args))
    return
  }
  if (event.kind === "tool-result") {
    const tool = bareToolName(event.tool)
    const remembered = event.id !== undefined ? (caches.fileActivities.get(event.id) ?? []) : []
    if (!event.isError) staggerFocus(resultFocus(agentId, tool, event.result, remembered))
    if (event.id === undefined || remembered.length === 0) return
    caches.fileActivities.delete(event.id)
    for (const activity of remembered) {
      if (activity.kind === "writing" && !event.isError) continue // Its workspace-write activity finishes it.
      const name = fileName(activity.relPath)
      const failed = event.isError === true
      const message = failed
        ? activity.kind === "reading"
          ? `Read failed for ${name}`
          : `Edit failed for ${name}`
        : `Read ${name}`
      dispatch(FILE_ACTIVITY, { ...activity, phase: failed ? "failed" : "success", message, at: Date.now() })
    }
  }
}
