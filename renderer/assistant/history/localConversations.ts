// The copy of a scope's conversations kept in local storage: an index of entries, newest first, and the last
// messages of each. Reads tolerate missing or corrupt data; writes ignore storage errors, except that an index
// entry is only written once its messages were.
import { citedEvidence } from "../answer/citations"
import type { ChatMessage } from "../conversationStore"
import { titleFromMessages } from "./conversationTitles"

export const CHAT_HISTORY_LIMIT = 30
export const CHAT_MESSAGES_KEPT = 50

export type LocalConversationEntry = {
  id: string
  title: string
  updatedAt: number
  messageCount: number
  titleCustom?: boolean
}

const indexKey = (scope: string) => `wq.chat.v2.${scope}.index`
const messagesPrefix = (scope: string) => `wq.chat.v2.${scope}.conv.`
const legacyKey = (scope: string) => `wq.chat.v1.${scope}`

const storage = (): Storage | undefined => {
  try {
    return globalThis.localStorage ?? undefined
  } catch {
    return undefined
  }
}

const stored = (key: string): boolean => {
  try {
    return storage()?.getItem(key) != null
  } catch {
    return false
  }
}

function readJson(key: string): unknown {
  try {
    const text = storage()?.getItem(key)
    return text == null ? undefined : JSON.parse(text)
  } catch {
    return undefined
  }
}

function writeJson(key: string, value: unknown): boolean {
  try {
    const store = storage()
    if (!store) return false
    store.setItem(key, JSON.stringify(value))
    return true
  } catch {
    return false
  }
}

function remove(key: string) {
  try {
    storage()?.removeItem(key)
  } catch {
    // Storage refused: the stale key is harmless.
  }
}

function keysStartingWith(prefix: string): string[] {
  const keys: string[] = []
  try {
    const store = storage()
    for (let i = 0; store && i < store.length; i++) {
      const key = store.key(i)
      if (key?.startsWith(prefix)) keys.push(key)
    }
  } catch {
    // Storage refused: nothing to list.
  }
  return keys
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null

function readIndex(scope: string): LocalConversationEntry[] {
  const value = readJson(indexKey(scope))
  if (!Array.isArray(value)) return []
  return value.flatMap((item): LocalConversationEntry[] => {
    if (!isRecord(item) || typeof item.id !== "string" || typeof item.title !== "string") return []
    const entry: LocalConversationEntry = {
      id: item.id,
      title: item.title,
      updatedAt: typeof item.updatedAt === "number" ? item.updatedAt : 0,
      messageCount: typeof item.messageCount === "number" ? item.messageCount : 0,
    }
    if (typeof item.titleCustom === "boolean") entry.titleCustom = item.titleCustom
    return [entry]
  })
}

const writeIndex = (scope: string, entries: LocalConversationEntry[]) => writeJson(indexKey(scope), entries)

function validMessages(value: unknown): ChatMessage[] {
  if (!Array.isArray(value)) return []
  return value.flatMap((item): ChatMessage[] => {
    if (!isRecord(item) || typeof item.id !== "string" || typeof item.text !== "string") return []
    return [{ ...item, role: item.role === "user" ? "user" : "assistant" } as ChatMessage]
  })
}

/// Moves the single conversation of the older history format into the index, once.
function migrateLegacyHistory(scope: string, now: number) {
  const key = legacyKey(scope)
  if (!stored(key)) return
  const messages = validMessages(readJson(key))
  if (readIndex(scope).length === 0 && messages.length > 0) {
    const id = crypto.randomUUID()
    if (writeJson(messagesPrefix(scope) + id, messages)) {
      writeIndex(scope, [{ id, title: titleFromMessages(messages), updatedAt: now, messageCount: messages.length }])
    }
  }
  remove(key)
}

export function listLocalConversations(scope: string, now = Date.now()): LocalConversationEntry[] {
  migrateLegacyHistory(scope, now)
  return readIndex(scope).filter((entry) => entry.messageCount !== 0)
}

export function loadLocalConversation(scope: string, id: string): ChatMessage[] {
  return validMessages(readJson(messagesPrefix(scope) + id)).map((message) => ({ ...message, restored: true }))
}

export function saveLocalConversation(scope: string, id: string, messages: readonly ChatMessage[], now = Date.now()) {
  if (messages.length === 0) return
  const kept = messages.slice(-CHAT_MESSAGES_KEPT).map(({ activities: _a, restored: _r, ...message }) =>
    // Forty passages per grounded answer would soon fill the storage quota: keep what the chips show.
    message.evidence ? { ...message, evidence: citedEvidence(message.text, message.evidence) } : message,
  )
  if (!writeJson(messagesPrefix(scope) + id, kept)) return
  const index = readIndex(scope)
  const previous = index.find((entry) => entry.id === id)
  const entry: LocalConversationEntry = {
    id,
    title: previous?.titleCustom ? previous.title : titleFromMessages(messages),
    updatedAt: now,
    messageCount: messages.length,
  }
  if (previous?.titleCustom !== undefined) entry.titleCustom = previous.titleCustom
  const next = [entry, ...index.filter((other) => other.id !== id)].slice(0, CHAT_HISTORY_LIMIT)
  writeIndex(scope, next)
  const listed = new Set(next.map((other) => other.id))
  const prefix = messagesPrefix(scope)
  for (const key of keysStartingWith(prefix)) {
    const rest = key.slice(prefix.length)
    // A rest with a dot belongs to another scope whose name begins with this one's ("/x" and "/x.conv.y").
    if (!rest.includes(".") && !listed.has(rest)) remove(key)
  }
}

/// Renames a listed conversation: a custom title sticks; an automatic one yields to it and refreshes the entry.
export function renameLocalConversation(scope: string, id: string, title: string, custom: boolean, now = Date.now()) {
  const trimmed = title.trim()
  const index = readIndex(scope)
  const at = index.findIndex((entry) => entry.id === id)
  if (trimmed === "" || at < 0) return
  if (custom) {
    index[at] = { ...index[at], title: trimmed, titleCustom: true }
    writeIndex(scope, index)
    return
  }
  if (index[at].titleCustom) return
  const entry = { ...index[at], title: trimmed, updatedAt: now }
  writeIndex(scope, [entry, ...index.filter((_, i) => i !== at)])
}

export function deleteLocalConversation(scope: string, id: string) {
  remove(messagesPrefix(scope) + id)
  const index = readIndex(scope)
  if (index.some((entry) => entry.id === id))
    writeIndex(
      scope,
      index.filter((entry) => entry.id !== id),
    )
}

export const hasLocalConversation = (scope: string, id: string) => readIndex(scope).some((entry) => entry.id === id)
