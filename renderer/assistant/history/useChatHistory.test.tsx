import { act, renderHook, waitFor } from "@testing-library/react"
import { useState } from "react"
import { beforeEach, describe, expect, it, vi } from "vitest"
import type { EngineConversation, TranscriptMessage } from "../agentClient"
import type { AgentStreamEnvelope } from "../agentEvents"
import { getConversationState, resetConversationStore, type ChatMessage } from "../conversationStore"
import { listLocalConversations, saveLocalConversation } from "./localConversations"
import { listHistory, resetPlacedScopes, resetTitleTurns, useChatHistory, type HistoryAgent } from "./useChatHistory"

const SCOPE = "references"
const E1 = "0f8fad5b-d9cb-469f-a165-70867728950e"
const E2 = "7c9e6679-7425-40de-944b-e07fc1f90ae7"
const turn: ChatMessage[] = [
  { id: "u", role: "user", text: "How do transformers scale?" },
  { id: "a", role: "assistant", text: "They scale well." },
]

beforeEach(() => {
  localStorage.clear()
  resetConversationStore()
  resetTitleTurns()
  resetPlacedScopes()
})

function fakeAgent(conversations: EngineConversation[] = [], titleReply?: string) {
  const handlers = new Set<(envelope: AgentStreamEnvelope) => void>()
  return {
    listConversations: vi.fn(async () => conversations),
    loadConversation: vi.fn(async (_id: string): Promise<TranscriptMessage[]> => []),
    setConversationTitle: vi.fn(async () => {}),
    deleteConversation: vi.fn(async (id: string) => {
      conversations = conversations.filter((c) => c.id !== id)
    }),
    onEvent: (handler: (envelope: AgentStreamEnvelope) => void) => {
      handlers.add(handler)
      return () => void handlers.delete(handler)
    },
    send: vi.fn(async ({ conversationId }: { conversationId: string }) => {
      if (titleReply === undefined) throw new Error("provider is not installed")
      handlers.forEach((h) => h({ conversationId, event: { kind: "final-message", text: titleReply } }))
    }),
  }
}

type Props = {
  scope: string
  messages: ChatMessage[]
  streaming: boolean
  agent: HistoryAgent | undefined
  answered?: boolean
}

function panel(props: Props, firstId = "first") {
  return renderHook(
    ({ scope, messages, streaming, agent, answered = true }: Props) => {
      const [active, setActive] = useState(firstId)
      return {
        active,
        ...useChatHistory(scope, active, setActive, messages, streaming, "codex", undefined, agent, answered),
      }
    },
    { initialProps: props },
  )
}

const conversation = (local: string, title?: string): EngineConversation => ({
  id: `chat-${SCOPE}-${local}`,
  updatedAt: 1,
  titleCustom: false,
  ...(title ? { title } : {}),
})

describe("listHistory", () => {
  it.each([
    [
      "the engine's conversations of the scope only",
      [
        conversation(E1, "Engine"),
        { ...conversation("x"), id: `chat-workspace-${E2}` },
        { ...conversation("x"), id: `chat-${SCOPE}-${E2}-copy` },
      ],
      "agent",
      [`${E1}:Engine`],
    ],
    ["an untitled engine conversation as New chat", [conversation(E2)], "agent", [`${E2}:New chat`]],
    [
      "the local copy when the engine has none of the scope",
      [{ ...conversation("x"), id: `chat-references:/r-${E1}` }],
      "local",
      ["l1:Local question"],
    ],
    ["the local copy when the engine fails", null, "local", ["l1:Local question"]],
  ])("lists %s", async (_, engine, source, expected) => {
    saveLocalConversation(SCOPE, "l1", [{ id: "m", role: "user", text: "Local question" }])
    const agent = fakeAgent(engine ?? [])
    if (engine === null) agent.listConversations.mockRejectedValue(new Error("cannot reach the engine"))
    const listing = await listHistory(SCOPE, agent)
    expect([listing.source, listing.items.map((i) => `${i.id}:${i.title}`)]).toEqual([source, expected])
  })

  it("lists nothing from the engine when neither has any, and the local copy without an engine", async () => {
    expect(await listHistory(SCOPE, fakeAgent())).toEqual({ items: [], source: "agent" })
    expect(await listHistory(SCOPE, undefined)).toEqual({ items: [], source: "local" })
  })
})

describe("useChatHistory", () => {
  it("saves a finished turn and titles it by the model as a custom title", async () => {
    const agent = fakeAgent([], '"Scaling transformers."')
    const { result, rerender } = panel({ scope: SCOPE, messages: [], streaming: false, agent: undefined })
    rerender({ scope: SCOPE, messages: turn.slice(0, 1), streaming: true, agent })
    expect(listLocalConversations(SCOPE)).toEqual([])
    rerender({ scope: SCOPE, messages: turn, streaming: false, agent })
    await waitFor(() => expect(listLocalConversations(SCOPE)[0]?.title).toBe("Scaling transformers"))
    expect(listLocalConversations(SCOPE)[0]).toMatchObject({ id: "first", messageCount: 2, titleCustom: true })
    await waitFor(() => expect(result.current.items.map((i) => i.title)).toEqual(["Scaling transformers"]))
    expect(agent.send).toHaveBeenCalledTimes(1)
  })

  it("asks for no title after a stopped or failed turn, and titles from the answer that came after", async () => {
    const agent = fakeAgent([], "Scaling laws")
    const failed: ChatMessage[] = [turn[0], { id: "a", role: "assistant", text: "⚠️ API Error: 400 Scripted refusal" }]
    const { rerender } = panel({ scope: SCOPE, messages: failed, streaming: false, agent, answered: false })
    await act(async () => {})
    expect(agent.send).not.toHaveBeenCalled()
    const answered: ChatMessage[] = [...failed, { id: "u2", role: "user", text: "Again?" }, turn[1]]
    rerender({ scope: SCOPE, messages: answered, streaming: false, agent, answered: true })
    await waitFor(() => expect(agent.send).toHaveBeenCalledTimes(1))
    const prompt = (agent.send.mock.calls[0] as unknown as [{ prompt: string }])[0].prompt
    expect(prompt).toContain("User: How do transformers scale?")
    expect(prompt).toContain("Assistant: They scale well.")
    expect(prompt).not.toContain("API Error")
  })

  it("does not ask again for a title whose turn failed, not even from a new panel", async () => {
    const agent = fakeAgent()
    const first = panel({ scope: SCOPE, messages: turn, streaming: false, agent })
    await waitFor(() => expect(agent.send).toHaveBeenCalledTimes(1))
    await act(async () => {})
    first.rerender({ scope: SCOPE, messages: [...turn], streaming: false, agent })
    first.unmount()
    const second = panel({ scope: SCOPE, messages: turn, streaming: false, agent })
    await act(async () => {})
    second.rerender({
      scope: SCOPE,
      messages: [...turn, { id: "u2", role: "user", text: "More?" }],
      streaming: false,
      agent,
    })
    await act(async () => {})
    expect(agent.send).toHaveBeenCalledTimes(1)
    expect(listLocalConversations(SCOPE)[0].title).toBe("How do transformers scale?")
  })

  it("asks once for the title of a conversation two panels show, as the Library's and a reader tab's do", async () => {
    const agent = fakeAgent([], "Scaling laws")
    const library = panel({ scope: SCOPE, messages: turn.slice(0, 1), streaming: true, agent })
    const reader = panel({ scope: SCOPE, messages: turn.slice(0, 1), streaming: true, agent })
    library.rerender({ scope: SCOPE, messages: turn, streaming: false, agent })
    reader.rerender({ scope: SCOPE, messages: turn, streaming: false, agent })
    await waitFor(() => expect(listLocalConversations(SCOPE)[0]?.title).toBe("Scaling laws"))
    expect(agent.send).toHaveBeenCalledTimes(1)
  })

  it("shows the latest conversation of a new scope, restored from the engine's transcript", async () => {
    const agent = fakeAgent([conversation(E1, "Old chat")])
    agent.loadConversation.mockResolvedValue([
      { role: "user", text: "Earlier question" },
      { role: "assistant", text: "", events: [{ kind: "final-message", text: "Earlier answer" }] },
    ])
    const { result } = panel({ scope: SCOPE, messages: [], streaming: false, agent })
    await waitFor(() => expect(result.current.active).toBe(E1))
    await waitFor(() =>
      expect(getConversationState(`chat-${SCOPE}-${E1}`).messages.map((m) => [m.text, m.restored])).toEqual([
        ["Earlier question", true],
        ["Earlier answer", true],
      ]),
    )
    expect(agent.loadConversation).toHaveBeenLastCalledWith(`chat-${SCOPE}-${E1}`)
    expect(agent.send).not.toHaveBeenCalled() // Restored messages ask for no title.
  })

  it("gives the engine the draft title of a question sent before the panel's first listing came", async () => {
    const agent = fakeAgent([])
    let list = (_: EngineConversation[]) => {}
    agent.listConversations.mockImplementationOnce(() => new Promise((done) => (list = done)))
    const { result } = panel({ scope: SCOPE, messages: [], streaming: false, agent })
    act(() => result.current.markDraftTitle("How deep do wombats dig"))
    await act(async () => list([]))
    await waitFor(() =>
      expect(agent.setConversationTitle).toHaveBeenCalledWith(`chat-${SCOPE}-first`, "How deep do wombats dig", false),
    )
  })

  it("leaves a panel of a scope already shown on the chat it was given, as after a new chat", async () => {
    const agent = fakeAgent([conversation(E1, "Old chat")])
    const first = panel({ scope: SCOPE, messages: [], streaming: false, agent })
    await waitFor(() => expect(first.result.current.active).toBe(E1))
    first.unmount()
    const again = panel({ scope: SCOPE, messages: [], streaming: false, agent }, "new-chat")
    await waitFor(() => expect(again.result.current.items.map((i) => i.id)).toEqual([E1]))
    expect(again.result.current.active).toBe("new-chat")
  })

  it("deletes the shown conversation and shows the next one; renames go to the engine", async () => {
    const agent = fakeAgent([conversation(E1, "One"), conversation(E2, "Two")])
    const { result } = panel({ scope: SCOPE, messages: [], streaming: false, agent })
    await waitFor(() => expect(result.current.active).toBe(E1))
    await act(() => result.current.deleteConversation(E1))
    expect(agent.deleteConversation).toHaveBeenCalledWith(`chat-${SCOPE}-${E1}`)
    expect([result.current.active, result.current.items.map((i) => i.id)]).toEqual([E2, [E2]])
    act(() => result.current.renameConversation(E2, "  Renamed "))
    expect(agent.setConversationTitle).toHaveBeenCalledWith(`chat-${SCOPE}-${E2}`, "Renamed", true)
    await act(() => result.current.deleteConversation(E2))
    expect(result.current.active).toMatch(/^[0-9a-f-]{36}$/)
  })
})
