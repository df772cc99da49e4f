// Conversation titles: from the first message, from a short extra model turn, and the age shown beside them.
import type { AgentClient } from "../agentClient"
import type { AgentProviderId } from "../../core/stores/agentProviders"
import type { ChatMessage } from "../conversationStore"

export const NEW_CONVERSATION_TITLE = "New conversation"
export const TITLE_TURN_TIMEOUT_MS = 25000

const TITLE_CHARS = 60
const MODEL_TITLE_CHARS = 48
const MODEL_TITLE_WORDS = 6
const TITLE_CONTEXT_CHARS = 1000

function shorten(text: string, limit: number): string {
  return text.length > limit ? text.slice(0, limit - 3).trimEnd() + "…" : text
}

export function conversationTitleFromText(text: string): string {
  const clean = text.trim().replace(/\s+/g, " ")
  return clean === "" ? NEW_CONVERSATION_TITLE : shorten(clean, TITLE_CHARS)
}

/// The first user message with text names the conversation, else the first message with text.
export function titleFromMessages(messages: readonly Pick<ChatMessage, "role" | "text">[]): string {
  const spoken = (m: Pick<ChatMessage, "text">) => m.text.trim() !== ""
  const first = messages.find((m) => m.role === "user" && spoken(m)) ?? messages.find(spoken)
  return conversationTitleFromText(first?.text ?? "")
}

const MINUTE = 60_000

export function relativeTimeLabel(time: number, now = Date.now(), locale?: string): string {
  const minutes = Math.floor((now - time) / MINUTE)
  if (minutes < 1) return "just now"
  if (minutes < 60) return `${minutes}m ago`
  const hours = Math.floor(minutes / 60)
  if (hours < 24) return `${hours}h ago`
  const days = Math.floor(hours / 24)
  if (days === 1) return "yesterday"
  if (days < 7) return `${days}d ago`
  return new Date(time).toLocaleDateString(locale)
}

const LEADING = /^["'“”‘’«»*#\s]+/
const TRAILING = /["'“”‘’«».!?*\s]+$/

/// A model's title reply made a title: its first line without quotes, marks or end punctuation, six words at most.
export function cleanModelTitle(reply: string): string | undefined {
  const line = reply
    .split("\n")
    .map((l) => l.trim())
    .find((l) => l !== "")
  if (line === undefined) return undefined
  const bare = line.replace(LEADING, "").replace(TRAILING, "")
  if (bare === "") return undefined
  return shorten(bare.split(/\s+/).slice(0, MODEL_TITLE_WORDS).join(" "), MODEL_TITLE_CHARS)
}

export function titlePrompt(userText: string, assistantText: string): string {
  return [
    "Give a SHORT title (2–5 words) for the conversation below. Reply with ONLY the title — no quotes, no trailing punctuation, in the same language as the conversation.",
    "",
    `User: ${userText.slice(0, TITLE_CONTEXT_CHARS)}`,
    "",
    `Assistant: ${assistantText.slice(0, TITLE_CONTEXT_CHARS)}`,
  ].join("\n")
}

type TitleAgent = Partial<Pick<AgentClient, "send" | "onEvent">>

/// Asks the model for a title in a conversation of its own; undefined when the turn fails or gives nothing.
export function generateConversationTitle(
  agent: TitleAgent | undefined,
  provider: AgentProviderId,
  model: string | undefined,
  userText: string,
  assistantText: string,
  timeoutMs = TITLE_TURN_TIMEOUT_MS,
): Promise<string | undefined> {
  const send = agent?.send
  const onEvent = agent?.onEvent
  if (!send || !onEvent) return Promise.resolve(undefined)
  const conversationId = `title-${crypto.randomUUID()}`
  return new Promise((resolve) => {
    let collected = ""
    let finished = false
    const finish = (reply: string | undefined) => {
      if (finished) return
      finished = true
      clearTimeout(timer)
      unsubscribe()
      resolve(reply === undefined ? undefined : cleanModelTitle(reply))
    }
    const unsubscribe = onEvent(({ conversationId: id, event }) => {
      if (id !== conversationId) return
      if (event.kind === "stream-message") collected += event.text
      else if (event.kind === "final-message") finish(event.text || collected)
      else if (event.kind === "done") finish(collected)
      else if (event.kind === "error") finish(undefined)
    })
    const timer = setTimeout(() => finish(collected), timeoutMs)
    send({
      conversationId,
      provider,
      prompt: titlePrompt(userText, assistantText),
      model,
      turnId: crypto.randomUUID(),
    }).then(
      () => {},
      () => finish(undefined),
    )
  })
}
