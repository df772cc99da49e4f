// Assembles one answer from its stream events: text runs interleaved with activity entries (progress, tool
// calls, permission waits), plus the library tools it used. Pure: the store decides when to read the draft.
import { bareToolName, toolActivityLabel } from "./agentContract"

export type ChatActivity = {
  id: string
  kind: "progress" | "activity" | "tool"
  text: string
  label: string
  status: string
  node?: string
  data?: unknown
  input?: unknown
  output?: unknown
  startedAt?: number
  endedAt?: number
}

export type TimelineEntry =
  { kind: "text"; id: string; text: string; at?: number } | { kind: "activity"; activityId: string; at?: number }

export type ToolSource = { tool: string; label: string }

export type TurnDraft = { text: string; timeline: TimelineEntry[]; activities: ChatActivity[]; sources: ToolSource[] }

export function progressLabel(node: string | undefined): string {
  switch (node) {
    case "plan":
      return "Planning"
    case "reasoning":
      return "Thinking"
    case "command":
      return "Running command"
    case "fileChange":
      return "Editing files"
    case "tool":
      return "Using tool"
    default:
      return "Working"
  }
}

const WEB_TOOLS: Record<string, { base: string; member: string }> = {
  web_search: { base: "Searching the web", member: "query" },
  WebSearch: { base: "Searching the web", member: "query" },
  web_fetch: { base: "Reading a web page", member: "url" },
  WebFetch: { base: "Reading a web page", member: "url" },
}

/// The label of a provider web tool, with its query or address when given; undefined for other tools.
export function webToolLabel(tool: string, args?: unknown): string | undefined {
  const web = WEB_TOOLS[bareToolName(tool)] ?? WEB_TOOLS[tool]
  if (!web) return undefined
  const value = typeof args === "object" && args !== null ? (args as Record<string, unknown>)[web.member] : undefined
  if (typeof value !== "string" || value.trim() === "") return web.base
  const shown = value.length > 80 ? value.slice(0, 79) + "…" : value
  return `${web.base}: ${shown}`
}

const newId = () => crypto.randomUUID()

export const isToolRunning = (activity: Pick<ChatActivity, "status">) =>
  activity.status === "" || activity.status === "in_progress" || activity.status === "started"

export class TurnBuilder {
  sources: ToolSource[] = []
  activities: ChatActivity[] = []
  timeline: TimelineEntry[] = []
  currentTextRunId: string | null = null
  toolActivityById = new Map<string, string>()
  private readonly stamps: boolean
  private readonly clock: () => number

  constructor(stamps = true, clock: () => number = Date.now) {
    this.stamps = stamps
    this.clock = clock
  }

  private stamp(): number | undefined {
    return this.stamps ? this.clock() : undefined
  }

  reset() {
    this.sources = []
    this.activities = []
    this.timeline = []
    this.currentTextRunId = null
    this.toolActivityById = new Map()
  }

  draft(): TurnDraft {
    const text = this.timeline.map((entry) => (entry.kind === "text" ? entry.text : "")).join("")
    return {
      text,
      timeline: this.timeline.map((entry) => ({ ...entry })),
      activities: this.activities.map((activity) => ({ ...activity })),
      sources: this.sources.map((source) => ({ ...source })),
    }
  }

  hasTool(id: string): boolean {
    return this.toolActivityById.has(id)
  }

  private currentRun() {
    return this.timeline.find(
      (entry): entry is Extract<TimelineEntry, { kind: "text" }> =>
        entry.kind === "text" && entry.id === this.currentTextRunId,
    )
  }

  extendText(chunk: string) {
    const run = this.currentRun()
    if (run) {
      run.text += chunk
      return
    }
    const id = newId()
    this.timeline.push({ kind: "text", id, text: chunk, at: this.stamp() })
    this.currentTextRunId = id
  }

  finalizeText(text: string) {
    const run = this.currentRun()
    if (run) run.text = text
    else if (text !== "") this.timeline.push({ kind: "text", id: newId(), text, at: this.stamp() })
    this.currentTextRunId = null
  }

  closeTextRun() {
    this.currentTextRunId = null
  }

  recordActivity(entry: Omit<ChatActivity, "id">): ChatActivity {
    const at = this.stamp()
    const activity: ChatActivity = { ...entry, id: newId(), ...(at !== undefined ? { startedAt: at } : {}) }
    this.activities.push(activity)
    this.currentTextRunId = null
    this.timeline.push({ kind: "activity", activityId: activity.id, at })
    return activity
  }

  progress(text: string, node?: string): string {
    const label = progressLabel(node)
    const last = this.timeline[this.timeline.length - 1]
    const previous = last?.kind === "activity" ? this.activities.find((a) => a.id === last.activityId) : undefined
    if (previous && previous.kind === "progress" && previous.node === node) {
      previous.text += text
      previous.label = label
      const at = this.stamp()
      if (at !== undefined) previous.endedAt = at
      return label
    }
    this.recordActivity({
      kind: "progress",
      text,
      label,
      status: "in_progress",
      ...(node !== undefined ? { node } : {}),
    })
    return label
  }

  toolStart(
    tool: string,
    status: string,
    id?: string,
    label?: string,
    args?: unknown,
  ): { recorded: boolean; label?: string } {
    if (id !== undefined && this.toolActivityById.has(id)) return { recorded: false }
    const libraryLabel = toolActivityLabel(tool)
    const text = libraryLabel ?? (label?.trim() || webToolLabel(tool, args))
    if (!text) return { recorded: false }
    if (libraryLabel) this.sources.push({ tool, label: libraryLabel })
    const activity = this.recordActivity({
      kind: "tool",
      text,
      label: text,
      status,
      ...(args !== undefined ? { input: args } : {}),
    })
    if (id !== undefined) this.toolActivityById.set(id, activity.id)
    return { recorded: true, label: text }
  }

  /// Ends every tool still running as failed: the turn they belonged to was stopped.
  endRunningTools() {
    const at = this.stamp()
    for (const activity of this.activities) {
      if (activity.kind !== "tool" || !isToolRunning(activity)) continue
      activity.status = "failed"
      if (at !== undefined) activity.endedAt = at
    }
  }

  toolResult(tool: string, isError?: boolean, id?: string, result?: unknown): { changed: boolean } {
    const label = toolActivityLabel(tool) ?? webToolLabel(tool)
    const status = isError ? "failed" : "completed"
    const remembered = id !== undefined ? this.toolActivityById.get(id) : undefined
    let activity = remembered !== undefined ? this.activities.find((a) => a.id === remembered) : undefined
    if (!activity && remembered === undefined)
      activity = [...this.activities].reverse().find((a) => a.kind === "tool" && a.label === label)
    if (activity) {
      activity.status = status
      if (result !== undefined) activity.output = result
      const at = this.stamp()
      if (at !== undefined) activity.endedAt = at
      return { changed: true }
    }
    if (!label) return { changed: false }
    this.recordActivity({ kind: "tool", text: label, label, status })
    return { changed: true }
  }
}
