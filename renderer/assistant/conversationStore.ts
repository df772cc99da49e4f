// The state of every conversation, outside the components, so a turn keeps streaming while its panel is closed.
// `applyAgentEvent` turns each event into the conversation's state; `sendTurn`, `cancelTurn`, `retryTurn` and
// `continueTurn` drive turns. Stream text is applied once per animation frame; any other event first flushes it,
// so text and activities keep their order.
import type { AgentClient, PermissionDecision } from "./agentClient"
import type { AgentStreamEvent } from "./agentEvents"
import type { AgentProviderId } from "../core/stores/agentProviders"
import { recordAiActivity } from "./aiActivity"
import { createListeners } from "../core/stores/store"
import {
  DECISION_TEXTS,
  permissionActivityText,
  permissionRequestFrom,
  type PermissionRequest,
} from "./permissionRequest"
import { createPresenceCaches, presenceForEvent, type PresenceCaches } from "./presenceEvents"
import { progressLabel, TurnBuilder, type ChatActivity, type TimelineEntry, type ToolSource } from "./turnBuilder"

export const HISTORY_REPLAY_CHARS = 12000
const HISTORY_REPLAY_MESSAGES = 24
const CLOSED_TURNS_KEPT = 20
export const STREAM_BROKE = "stream interrupted: the connection closed before the answer was complete"

export type ChatMessage = {
  id: string
  role: "user" | "assistant"
  text: string
  provider?: AgentProviderId
  attachments?: string[]
  evidence?: unknown[]
  activities?: ChatActivity[]
  timeline?: TimelineEntry[]
  sources?: ToolSource[]
  elapsedMs?: number
  completedAt?: number
  restored?: boolean
  /// The turn that wrote this answer was cut off before it ended (a broken stream, an engine that stopped).
  interrupted?: boolean
}

export type ConversationState = {
  messages: ChatMessage[]
  streaming: boolean
  activity: ChatActivity[]
  status: string | null
  startedAt: number | null
  pendingPermission: PermissionRequest | null
  failed: boolean
  cancelled: boolean
  interrupted: boolean
}

export type SendOptions = {
  activityManuscriptId?: string
  workingDirectory?: string
  agentPrompt?: string
  evidence?: unknown[]
  /// The sending panel's screen, as it was at the send.
  appContext?: unknown
}

type LastSend = { provider: AgentProviderId; model?: string; prompt: string; attachments: string[]; opts: SendOptions }
/// How a conversation restored from its history continues, having no send of this renderer to repeat.
export type ContinueFallback = { provider: AgentProviderId; model?: string; opts: SendOptions }

type TurnState = {
  activeAssistantId: string | null
  builder: TurnBuilder
  pendingEvidence: unknown[]
  provider: AgentProviderId
  turnId: string | null
  closedTurnIds: string[]
  rehydratedContext: boolean
  presence: PresenceCaches
  lastSend: LastSend | null
}

export const EMPTY_CONVERSATION: ConversationState = Object.freeze({
  messages: [],
  streaming: false,
  activity: [],
  status: null,
  startedAt: null,
  pendingPermission: null,
  failed: false,
  cancelled: false,
  interrupted: false,
}) as ConversationState

const states = new Map<string, ConversationState>()
const listeners = new Map<string, Set<() => void>>()
const turns = new Map<string, TurnState>()

export function getConversationState(id: string): ConversationState {
  return states.get(id) ?? EMPTY_CONVERSATION
}

// The conversations whose card waits for the user's answer, told apart from the others' chunks: other screens
// mark where an answer is awaited.
let waiting: readonly string[] = []
const waitingListeners = createListeners()

export function updateConversation(id: string, update: (state: ConversationState) => ConversationState) {
  const next = update(getConversationState(id))
  states.set(id, next)
  for (const listener of [...(listeners.get(id) ?? [])]) listener()
  const waits = next.streaming && next.pendingPermission !== null
  if (waits !== waiting.includes(id)) {
    waiting = waits ? [...waiting, id] : waiting.filter((other) => other !== id)
    waitingListeners.notify()
  }
}

/// The ids of the conversations whose permission card waits, a new list whenever that changes.
export const waitingConversationIds = (): readonly string[] => waiting
export const subscribeWaitingConversations = waitingListeners.add

/// A conversation restored from its history; one whose last answer was cut off stays interrupted, so it can go on.
export function seedConversation(id: string, messages: ChatMessage[]) {
  if (states.has(id) || messages.length === 0) return
  const last = messages[messages.length - 1]
  const interrupted = last.role === "assistant" && last.interrupted === true
  updateConversation(id, () => ({ ...EMPTY_CONVERSATION, messages, interrupted }))
}

export function subscribeConversation(id: string, listener: () => void): () => void {
  let set = listeners.get(id)
  if (!set) listeners.set(id, (set = new Set()))
  set.add(listener)
  return () => {
    set.delete(listener)
    if (set.size === 0) listeners.delete(id)
  }
}

export const conversationIds = (): string[] => [...states.keys()]

function turnOf(id: string): TurnState {
  let turn = turns.get(id)
  if (!turn) {
    turn = {
      activeAssistantId: null,
      builder: new TurnBuilder(true),
      pendingEvidence: [],
      provider: "codex",
      turnId: null,
      closedTurnIds: [],
      rehydratedContext: false,
      presence: createPresenceCaches(),
      lastSend: null,
    }
    turns.set(id, turn)
  }
  return turn
}

/** @internal Forgets every conversation; for tests. */
export function resetConversationStore() {
  states.clear()
  waiting = []
  listeners.clear()
  turns.clear()
  pending.clear()
  frameRequested = false
  routerInstalled = null
}

type Agent = AgentClient
let agentSource: () => Agent | undefined = () =>
  typeof window === "undefined" ? undefined : (window.fenk?.agent as Agent | undefined)

/** @internal Lets tests hand the store an agent client without a bridge. */
export function setAgentSource(source: () => Agent | undefined) {
  agentSource = source
  routerInstalled = null
}

// ── Retryable errors ──────────────────────────────────────────────────────────────────────────────────────────

const RETRYABLE = new RegExp(
  [
    "net::",
    "network",
    "offline",
    "econnreset",
    "econnrefused",
    "etimedout",
    "enotfound",
    "epipe",
    "socket hang up",
    "\\bsocket\\b",
    "fetch failed",
    "time ?out",
    "timed ?out",
    "\\btimeout\\b",
    "unreachable",
    "disconnect",
    "connection (closed|reset|refused|aborted|error|lost)",
    "stream (closed|error|disconnected|interrupted)",
    "\\bterminated\\b",
    "\\baborted\\b",
    "overloaded",
    "service unavailable",
    "rate.?limit",
    "\\b(429|502|503|504)\\b",
  ].join("|"),
  "i",
)

export const isRetryableAgentError = (text: string): boolean => RETRYABLE.test(text)

// ── History replay ───────────────────────────────────────────────────────────────────────────────────────────

export function withConversationHistory(messages: ChatMessage[], prompt: string): string {
  const restored = messages.filter((m) => m.restored && m.text.trim() !== "").slice(-HISTORY_REPLAY_MESSAGES)
  if (restored.length === 0) return prompt
  const lines: string[] = []
  let total = 0
  for (const message of [...restored].reverse()) {
    const line = `${message.role === "user" ? "User: " : "Assistant: "}${message.text.trim().replace(/\s+/g, " ")}`
    if (lines.length > 0 && total + line.length > HISTORY_REPLAY_CHARS) break
    lines.unshift(line)
    total += line.length
  }
  return [
    "<conversation_history>",
    "Saved visible chat history from this conversation. Use it only as background for the latest turn.",
    ...lines,
    "</conversation_history>",
    "",
    prompt,
  ].join("\n")
}

// ── Token batching ───────────────────────────────────────────────────────────────────────────────────────────

const pending = new Map<string, string>()
let frameRequested = false

function enqueueText(id: string, text: string) {
  pending.set(id, (pending.get(id) ?? "") + text)
  if (frameRequested) return
  frameRequested = true
  requestAnimationFrame(() => {
    frameRequested = false
    for (const conversationId of [...pending.keys()]) flushText(conversationId)
  })
}

function flushText(id: string) {
  const text = pending.get(id)
  if (text === undefined) return
  pending.delete(id)
  ensureAssistant(id)
  turnOf(id).builder.extendText(text)
  sync(id, null)
}

// ── Applying events ──────────────────────────────────────────────────────────────────────────────────────────

function ensureAssistant(id: string) {
  const turn = turnOf(id)
  if (turn.activeAssistantId) return
  const message: ChatMessage = { id: crypto.randomUUID(), role: "assistant", text: "", provider: turn.provider }
  if (turn.pendingEvidence.length > 0) message.evidence = turn.pendingEvidence
  turn.activeAssistantId = message.id
  updateConversation(id, (state) => ({ ...state, messages: [...state.messages, message] }))
}

function sync(id: string, status: string | null) {
  const turn = turnOf(id)
  const draft = turn.builder.draft()
  updateConversation(id, (state) => ({
    ...state,
    activity: draft.activities,
    status,
    messages: state.messages.map((message) => {
      if (message.id !== turn.activeAssistantId) return message
      const next: ChatMessage = { ...message, text: draft.text, activities: draft.activities }
      if (draft.timeline.length > 0) next.timeline = draft.timeline
      else delete next.timeline
      if (draft.sources.length > 0) next.sources = draft.sources
      return next
    }),
  }))
}

export function finishTurn(id: string, failed = false, cancelled = false, interrupted = false) {
  const turn = turnOf(id)
  if (turn.turnId) {
    turn.closedTurnIds = [...turn.closedTurnIds.filter((t) => t !== turn.turnId), turn.turnId].slice(-CLOSED_TURNS_KEPT)
  }
  const assistantId = turn.activeAssistantId
  turn.activeAssistantId = null
  turn.builder = new TurnBuilder(true)
  turn.pendingEvidence = []
  turn.presence = createPresenceCaches()
  turn.turnId = null
  pending.delete(id)
  const now = Date.now()
  updateConversation(id, (state) => ({
    ...state,
    messages: state.messages.map((message) => {
      if (message.id !== assistantId) return message
      const ended = state.startedAt !== null ? { elapsedMs: now - state.startedAt, completedAt: now } : {}
      return { ...message, ...ended, ...(interrupted ? { interrupted: true } : {}) }
    }),
    streaming: false,
    activity: [],
    status: null,
    startedAt: null,
    pendingPermission: null,
    failed,
    cancelled,
    interrupted,
  }))
}

export function applyAgentEvent(id: string, turnId: string | undefined, event: AgentStreamEvent) {
  const turn = turnOf(id)
  if (turnId !== undefined && (turn.closedTurnIds.includes(turnId) || turn.turnId === null || turn.turnId !== turnId))
    return
  if (event.kind === "stream-message") {
    enqueueText(id, event.text)
    return
  }
  flushText(id)
  const builder = turn.builder
  switch (event.kind) {
    case "final-message":
      ensureAssistant(id)
      builder.finalizeText(event.text)
      sync(id, null)
      return
    case "thinking-start":
      // A label says why the program waits (a retried request); else what it works on.
      updateConversation(id, (state) => ({ ...state, status: event.label ?? progressLabel(event.node ?? "reasoning") }))
      return
    case "thinking":
    case "progress": {
      const node = event.kind === "thinking" ? (event.node ?? "reasoning") : event.node
      if (event.text.trim() === "") {
        updateConversation(id, (state) => ({ ...state, status: progressLabel(node) }))
        return
      }
      ensureAssistant(id)
      sync(id, builder.progress(event.text, node))
      return
    }
    case "activity": {
      presenceForEvent(id, turn.presence, event)
      ensureAssistant(id)
      builder.recordActivity({
        kind: "activity",
        text: event.text,
        label: event.label ?? event.text,
        status: event.status ?? "completed",
        ...(event.data !== undefined ? { data: event.data } : {}),
      })
      sync(id, event.status === "failed" ? null : (event.label ?? event.text))
      return
    }
    case "tool-use-start":
    case "tool-use-delta": {
      presenceForEvent(id, turn.presence, event)
      if (event.kind === "tool-use-delta" && event.id !== undefined && builder.hasTool(event.id)) return
      const started = builder.toolStart(event.tool, "in_progress", event.id, event.label, event.args)
      if (started.recorded) {
        ensureAssistant(id)
        sync(id, started.label ?? null)
      }
      return
    }
    case "tool-result": {
      presenceForEvent(id, turn.presence, event)
      // The result of the tool whose card is still open: the engine withdrew the card (its program gave up or
      // ended), so no answer counts any more.
      const open = getConversationState(id).pendingPermission
      if (open && open.tool === event.tool) {
        turn.builder.recordActivity({
          kind: "activity",
          text: PERMISSION_WITHDRAWN,
          label: "Permission",
          status: "failed",
        })
        updateConversation(id, (state) => ({ ...state, pendingPermission: null }))
      }
      if (builder.toolResult(event.tool, event.isError, event.id, event.result).changed) {
        ensureAssistant(id)
        sync(id, null)
      }
      return
    }
    case "permission-request": {
      const request = { ...permissionRequestFrom(event), shownAt: Date.now() }
      ensureAssistant(id)
      builder.recordActivity({
        kind: "activity",
        text: permissionActivityText(request),
        label: "Permission needed",
        status: "waiting",
      })
      sync(id, "Permission needed")
      updateConversation(id, (state) => ({ ...state, pendingPermission: request }))
      return
    }
    case "error":
      failTurn(id, event.message)
      return
    case "done":
      finishTurn(id)
      return
    default: {
      const unknown: never = event
      return unknown
    }
  }
}

/// Ends the running turn with the failure as the answer's last text run.
function failTurn(id: string, message: string) {
  ensureAssistant(id)
  const builder = turnOf(id).builder
  builder.closeTextRun()
  builder.extendText(`⚠️ ${message}`)
  builder.closeTextRun()
  sync(id, null)
  finishTurn(id, true, false, isRetryableAgentError(message))
}

export const PERMISSION_WITHDRAWN = "Permission request expired"

let routerInstalled: Agent | null = null

/// Subscribes the store to the agent's events once per agent client.
export function installAgentRouter() {
  const agent = agentSource()
  if (!agent || routerInstalled === agent) return
  routerInstalled = agent
  agent.onEvent((envelope) => applyAgentEvent(envelope.conversationId, envelope.turnId, envelope.event))
}

// ── Driving turns ────────────────────────────────────────────────────────────────────────────────────────────

/// Opens the conversation's engine session ahead of a send that first has work of its own (a library search): the
/// send then waits for no round trip of its own. A failure is the send's to tell.
export function openTurnSession(id: string) {
  void agentSource()
    ?.openSession(id)
    .catch(() => {})
}

export async function sendTurn(
  id: string,
  provider: AgentProviderId,
  model: string | undefined,
  text: string,
  attachments: string[] = [],
  options: SendOptions = {},
  silent = false,
): Promise<void> {
  const agent = agentSource()
  const trimmed = text.trim()
  if (!agent || (trimmed === "" && attachments.length === 0) || getConversationState(id).streaming) return
  installAgentRouter()
  recordAiActivity(options.activityManuscriptId ?? "", provider, id)
  const turn = turnOf(id)
  if (!silent) turn.lastSend = { provider, model, prompt: text, attachments, opts: options }
  const turnId = crypto.randomUUID()
  let prompt = options.agentPrompt ?? trimmed
  const state = getConversationState(id)
  let replayed = false
  if (!turn.rehydratedContext && state.messages.some((m) => m.restored)) {
    prompt = withConversationHistory(state.messages, prompt)
    turn.rehydratedContext = true
    replayed = true
  }
  turn.activeAssistantId = null
  turn.builder = new TurnBuilder(true)
  turn.pendingEvidence = options.evidence ?? []
  turn.provider = provider
  turn.turnId = turnId
  turn.closedTurnIds = turn.closedTurnIds.filter((t) => t !== turnId)
  pending.delete(id)
  updateConversation(id, (previous) => ({
    ...previous,
    messages: silent
      ? previous.messages
      : [
          ...previous.messages,
          { id: crypto.randomUUID(), role: "user", text: trimmed, ...(attachments.length > 0 ? { attachments } : {}) },
        ],
    streaming: true,
    activity: [],
    status: "Thinking",
    startedAt: Date.now(),
    pendingPermission: null,
    failed: false,
    cancelled: false,
    interrupted: false,
  }))
  try {
    await agent.send({
      conversationId: id,
      provider,
      prompt,
      model,
      turnId,
      ...(options.workingDirectory ? { workingDirectory: options.workingDirectory } : {}),
      ...(attachments.length > 0 ? { attachments } : {}),
      ...(options.appContext != null ? { appContext: options.appContext } : {}),
    })
    // A body that closed without "done" or "error" would leave the turn streaming until Stop: the stream broke.
    if (turn.turnId === turnId) {
      flushText(id)
      failTurn(id, STREAM_BROKE)
    }
  } catch (error) {
    if (replayed) turn.rehydratedContext = false
    const message = error instanceof Error ? error.message : String(error)
    // A failure after the turn already ended (cancelled, or its stream said so) changes nothing.
    if (turn.turnId !== turnId) return
    const retryable = isRetryableAgentError(message)
    const answer: ChatMessage = { id: crypto.randomUUID(), role: "assistant", text: `⚠️ ${message}`, provider }
    if (retryable) answer.interrupted = true
    updateConversation(id, (previous) => ({ ...previous, messages: [...previous.messages, answer] }))
    finishTurn(id, true, false, retryable)
  }
}

export function respondPermission(id: string, decision: PermissionDecision) {
  const request = getConversationState(id).pendingPermission
  if (!request) return
  const agent = agentSource()
  if (agent) void agent.respondPermission(request.id, decision).catch(() => false)
  const turn = turnOf(id)
  ensureAssistant(id)
  turn.builder.recordActivity({
    kind: "activity",
    text: DECISION_TEXTS[decision],
    label: "Permission",
    status: decision === "deny" ? "failed" : "completed",
  })
  sync(id, decision === "deny" ? null : "Thinking")
  updateConversation(id, (state) => ({ ...state, pendingPermission: null }))
}

export function cancelTurn(id: string) {
  const agent = agentSource()
  const state = getConversationState(id)
  const request = state.pendingPermission
  if (request && agent) void agent.respondPermission(request.id, "deny").catch(() => false)
  agent?.cancel(id)
  // The stopped turn's events no longer count: its open card ends as denied, and no tool row runs on.
  const turn = turnOf(id)
  if (state.streaming) flushText(id) // The words of the last frame are part of what was said.
  if (state.streaming && turn.activeAssistantId) {
    if (request)
      turn.builder.recordActivity({
        kind: "activity",
        text: DECISION_TEXTS.deny,
        label: "Permission",
        status: "failed",
      })
    turn.builder.endRunningTools()
    sync(id, null)
  }
  finishTurn(id, false, true, false)
}

export function retryTurn(id: string): Promise<void> | undefined {
  const turn = turnOf(id)
  const last = turn.lastSend
  if (!last || getConversationState(id).streaming) return undefined
  updateConversation(id, (state) => {
    const messages = [...state.messages]
    if (messages[messages.length - 1]?.role === "assistant") messages.pop()
    if (messages[messages.length - 1]?.role === "user") messages.pop()
    return { ...state, messages, failed: false, cancelled: false, interrupted: false }
  })
  return sendTurn(id, last.provider, last.model, last.prompt, last.attachments, last.opts)
}

/// Goes on with the last answer; a conversation restored from its history, with no send of its own yet, continues
/// with `fallback`.
export function continueTurn(id: string, fallback?: ContinueFallback): Promise<void> | undefined {
  const last = turnOf(id).lastSend ?? fallback
  const state = getConversationState(id)
  if (!last || state.streaming) return undefined
  const { agentPrompt: _dropped, ...opts } = last.opts
  // A program stopped mid-answer keeps the question in its session but not what it had said (claude puts "No
  // response requested." there): it is told.
  const answer = state.messages.at(-1)
  const stopped = state.cancelled && answer?.role === "assistant" ? answer.text.trim() : ""
  return sendTurn(id, last.provider, last.model, continuePrompt(stopped), [], opts, true)
}

const STOPPED_ANSWER_CHARS = 8000

function continuePrompt(stopped: string): string {
  if (stopped === "") return "Continue."
  const kept = stopped.length > STOPPED_ANSWER_CHARS ? `…${stopped.slice(-STOPPED_ANSWER_CHARS)}` : stopped
  return [
    "Continue.",
    "",
    "<stopped_answer>",
    "The user stopped your previous answer after this text. Go on from where it ends, without repeating it:",
    kept,
    "</stopped_answer>",
  ].join("\n")
}

/// Continues every conversation whose last turn was interrupted; answers how many.
export function resumeInterruptedTurns(): number {
  let continued = 0
  for (const id of conversationIds()) {
    const state = getConversationState(id)
    if (state.interrupted && state.failed && !state.cancelled && !state.streaming && turnOf(id).lastSend) {
      void continueTurn(id)
      continued++
    }
  }
  return continued
}
