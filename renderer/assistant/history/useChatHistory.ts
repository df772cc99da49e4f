// The history of one assistant panel: which past conversations of its scope it lists (the engine's when it has
// any, else the local copy), saving and restoring the shown one, and titling it.
import { useCallback, useEffect, useRef, useState } from "react"
import type { AgentClient } from "../agentClient"
import type { AgentProviderId } from "../../core/stores/agentProviders"
import { seedConversation, type ChatMessage } from "../conversationStore"
import { conversationTitleFromText, generateConversationTitle } from "./conversationTitles"
import {
  deleteLocalConversation,
  hasLocalConversation,
  listLocalConversations,
  loadLocalConversation,
  renameLocalConversation,
  saveLocalConversation,
  type LocalConversationEntry,
} from "./localConversations"
import { restoreTranscriptMessage } from "./restoreTranscript"

export type HistoryItem = { id: string; title: string; updatedAt: number; messageCount: number; titleCustom: boolean }
export type HistorySource = "agent" | "local"
export type HistoryListing = { items: HistoryItem[]; source: HistorySource }

export type HistoryAgent = Partial<
  Pick<
    AgentClient,
    "listConversations" | "loadConversation" | "setConversationTitle" | "deleteConversation" | "send" | "onEvent"
  >
>

export const ENGINE_UNTITLED = "New chat"

export const conversationIdFor = (scope: string, localId: string) => `chat-${scope}-${localId}`

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i

/// The local id of an engine conversation of this scope, or null. The rest after the prefix must be exactly one
/// UUID: a scope that is a prefix of another ("/a/paper" and "/a/paper-v2") must not list the other's chats.
export function localIdOf(scope: string, conversationId: string): string | null {
  const prefix = conversationIdFor(scope, "")
  if (!conversationId.startsWith(prefix)) return null
  const rest = conversationId.slice(prefix.length)
  return UUID.test(rest) ? rest : null
}

// Conversations whose title was asked for, for the renderer's lifetime: two panels of one scope (the Library's and a
// reader tab's) show the same conversation, and a new panel must not ask again, not even after a failed title turn.
const askedTitles = new Set<string>()

/** @internal For tests: forgets the title turns asked for. */
export const resetTitleTurns = () => askedTitles.clear()

// Scopes a panel has listed in this renderer's life: only the first panel of a scope goes to its latest
// conversation, so a panel shown again stays on what the user chose, a new chat among them.
const placedScopes = new Set<string>()

/** @internal For tests: as if no panel had shown a scope yet. */
export const resetPlacedScopes = () => placedScopes.clear()

const fromLocal = (entry: LocalConversationEntry): HistoryItem => ({
  id: entry.id,
  title: entry.title,
  updatedAt: entry.updatedAt,
  messageCount: entry.messageCount,
  titleCustom: entry.titleCustom === true,
})

/// The listing of a scope: the engine's conversations of the scope when it has any, else the local copy.
export async function listHistory(scope: string, agent: HistoryAgent | undefined): Promise<HistoryListing> {
  const local = (): HistoryListing => ({ items: listLocalConversations(scope).map(fromLocal), source: "local" })
  if (!agent?.listConversations) return local()
  try {
    const items = (await agent.listConversations()).flatMap((conversation) => {
      const id = localIdOf(scope, conversation.id)
      return id === null
        ? []
        : [
            {
              id,
              title: conversation.title || ENGINE_UNTITLED,
              updatedAt: conversation.updatedAt,
              messageCount: 1,
              titleCustom: conversation.titleCustom === true,
            },
          ]
    })
    if (items.length > 0) return { items, source: "agent" }
    const fallback = local()
    return fallback.items.length > 0 ? fallback : { items: [], source: "agent" }
  } catch {
    return local()
  }
}

const firstText = (messages: readonly ChatMessage[], role: ChatMessage["role"]) =>
  messages.find((m) => m.role === role && m.text.trim() !== "")?.text

export function useChatHistory(
  scope: string,
  activeId: string,
  setActiveId: (id: string) => void,
  messages: ChatMessage[],
  streaming: boolean,
  provider: AgentProviderId,
  model: string | undefined,
  agent: HistoryAgent | undefined,
  /// The last turn ended with its answer: neither stopped nor failed. Only such an answer is worth a title.
  answered = true,
) {
  const [listing, setListing] = useState<HistoryListing>({ items: [], source: "local" })
  const [historyOpen, setHistoryOpen] = useState(false)
  const [editingTitle, setEditingTitle] = useState(false)
  const [editingRowId, setEditingRowId] = useState<string | null>(null)
  const generation = useRef(0)
  // Whether `listing` is this scope's: until its first listing comes, no one knows whose list a title goes to.
  const listed = useRef(false)
  const latest = useRef({ scope, activeId, messages, streaming, listing, agent })
  latest.current = { scope, activeId, messages, streaming, listing, agent }

  const refresh = useCallback(async (): Promise<HistoryListing> => {
    const ask = ++generation.current
    const next = await listHistory(latest.current.scope, latest.current.agent)
    if (ask === generation.current) {
      listed.current = true
      setListing(next)
    }
    return next
  }, [])

  const rereadLocal = useCallback(() => {
    generation.current++ // A listing still on its way is older than this.
    listed.current = true
    setListing({ items: listLocalConversations(latest.current.scope).map(fromLocal), source: "local" })
  }, [])

  const setTitle = useCallback(
    (localId: string, title: string, custom: boolean) => {
      const { scope } = latest.current
      if (hasLocalConversation(scope, localId)) renameLocalConversation(scope, localId, title, custom)
      const titleIn = (source: HistorySource) => {
        if (latest.current.scope !== scope) return
        if (source === "local") {
          rereadLocal()
          return
        }
        const { agent } = latest.current
        if (!agent?.setConversationTitle || title.trim() === "") return
        agent.setConversationTitle(conversationIdFor(scope, localId), title.trim(), custom).then(
          () => void refresh(),
          () => {},
        )
      }
      // A question sent as the panel showed is titled before the scope's first listing came: it waits for one.
      if (listed.current) titleIn(latest.current.listing.source)
      else void refresh().then(({ source }) => titleIn(source))
    },
    [refresh, rereadLocal],
  )

  const closeAll = () => {
    setHistoryOpen(false)
    setEditingTitle(false)
    setEditingRowId(null)
  }

  // A scope first shown: list it and, unless this panel already shows a conversation, show its latest one.
  useEffect(() => {
    closeAll()
    listed.current = false
    const placed = placedScopes.has(scope)
    placedScopes.add(scope)
    void refresh().then(({ items }) => {
      const { messages, streaming } = latest.current
      if (!placed && messages.length === 0 && !streaming && items.length > 0) setActiveId(items[0].id)
    })
    // setActiveId is the embedding panel's setter; only the scope starts this.
  }, [scope, refresh])

  // Restore the shown conversation: the local copy, else the engine's transcript.
  useEffect(() => {
    const id = conversationIdFor(scope, activeId)
    const local = loadLocalConversation(scope, activeId)
    if (local.length > 0) {
      seedConversation(id, local)
      return
    }
    if (!agent?.loadConversation) return
    let current = true
    agent.loadConversation(id).then(
      (transcript) => {
        if (current && Array.isArray(transcript)) seedConversation(id, transcript.map(restoreTranscriptMessage))
      },
      () => {},
    )
    return () => {
      current = false
    }
  }, [scope, activeId, agent])

  // Keep the local copy after every finished change, and title the conversation.
  useEffect(() => {
    if (streaming || messages.length === 0 || messages.every((m) => m.restored)) return
    saveLocalConversation(scope, activeId, messages)
    const userText = firstText(messages, "user")
    void refresh().then(({ items }) => {
      const item = items.find((i) => i.id === activeId)
      if (userText !== undefined && item && !item.titleCustom && item.title === ENGINE_UNTITLED)
        setTitle(activeId, conversationTitleFromText(userText), false)
    })

    // The answer that just ended well: an earlier one may be a failure's text.
    const assistantText = [...messages].reverse().find((m) => m.role === "assistant" && m.text.trim() !== "")?.text
    const id = conversationIdFor(scope, activeId)
    const listed = latest.current.listing.items.find((i) => i.id === activeId)
    const custom =
      listed?.titleCustom === true ||
      listLocalConversations(scope).some((entry) => entry.id === activeId && entry.titleCustom)
    if (
      !answered ||
      messages.some((m) => m.restored) ||
      userText === undefined ||
      assistantText === undefined ||
      custom ||
      askedTitles.has(id)
    )
      return
    askedTitles.add(id)
    void generateConversationTitle(agent, provider, model, userText, assistantText).then((title) => {
      if (title !== undefined && latest.current.scope === scope) setTitle(activeId, title, true)
    })
    // Titles and saves follow the messages; the provider and model only matter when they do.
  }, [messages, streaming, scope, activeId])

  /// Before the first visible send of a conversation: its text titles it until something better comes.
  const markDraftTitle = useCallback(
    (text: string) => {
      const { activeId, messages } = latest.current
      if (text.trim() === "" || messages.some((m) => m.role === "user" && !m.restored)) return
      setTitle(activeId, conversationTitleFromText(text), false)
    },
    [setTitle],
  )

  const newChat = useCallback(() => {
    closeAll()
    setActiveId(crypto.randomUUID())
  }, [setActiveId])

  const openConversation = useCallback(
    (localId: string) => {
      closeAll()
      setActiveId(localId)
    },
    [setActiveId],
  )

  const deleteConversation = useCallback(
    async (localId: string) => {
      const { scope, listing, agent } = latest.current
      deleteLocalConversation(scope, localId)
      let items: HistoryItem[]
      if (listing.source === "agent" && agent?.deleteConversation) {
        await agent.deleteConversation(conversationIdFor(scope, localId)).catch(() => {})
        items = (await refresh()).items
      } else {
        rereadLocal()
        items = listLocalConversations(scope).map(fromLocal)
      }
      if (localId === latest.current.activeId) setActiveId(items[0]?.id ?? crypto.randomUUID())
    },
    [refresh, rereadLocal, setActiveId],
  )

  const renameConversation = useCallback((localId: string, title: string) => setTitle(localId, title, true), [setTitle])

  const activeItem = listing.items.find((item) => item.id === activeId)

  return {
    items: listing.items,
    source: listing.source,
    activeItem,
    historyOpen,
    setHistoryOpen: (open: boolean) => {
      setHistoryOpen(open)
      if (!open) setEditingRowId(null)
    },
    editingTitle,
    setEditingTitle,
    editingRowId,
    setEditingRowId,
    refresh,
    newChat,
    openConversation,
    deleteConversation,
    renameConversation,
    markDraftTitle,
  }
}
