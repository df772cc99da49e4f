import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import type { AgentClient } from "./agentClient"
import type { AgentStreamEnvelope, AgentStreamEvent } from "./agentEvents"
import {
  cancelTurn,
  continueTurn,
  getConversationState,
  resetConversationStore,
  respondPermission,
  retryTurn,
  seedConversation,
  sendTurn,
  setAgentSource,
  withConversationHistory,
  isRetryableAgentError,
  STREAM_BROKE,
} from "./conversationStore"

// A fake agent whose turns replay a recorded envelope sequence; the turn id comes from the request.
// A script without "done" or "error" keeps its stream open, unless `body` says the body closes anyway.
function fakeAgent(
  script: (turnId: string, prompt: string) => (AgentStreamEvent | [AgentStreamEvent, string | undefined])[],
  body: "stays-open" | "closes" = "stays-open",
) {
  const handlers: ((envelope: AgentStreamEnvelope) => void)[] = []
  const agent = {
    sent: [] as { prompt: string; turnId: string }[],
    onEvent: (handler: (envelope: AgentStreamEnvelope) => void) => {
      handlers.push(handler)
      return () => {}
    },
    send: vi.fn(async (request: { conversationId: string; turnId: string; prompt: string }) => {
      agent.sent.push(request)
      let ended = false
      for (const step of script(request.turnId, request.prompt)) {
        const [event, turnId] = Array.isArray(step) ? step : [step, request.turnId]
        ended ||= event.kind === "done" || event.kind === "error"
        handlers.forEach((h) => h({ conversationId: request.conversationId, turnId, event }))
      }
      if (!ended && body === "stays-open") await new Promise(() => {})
    }),
    cancel: vi.fn(),
    respondPermission: vi.fn(async () => true),
  }
  setAgentSource(() => agent as unknown as AgentClient)
  return agent
}

const frame = () => vi.advanceTimersToNextFrame()

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "Date", "setTimeout"] })
  resetConversationStore()
})
afterEach(() => vi.useRealTimers())

describe("the conversation store", () => {
  it("batches chunks of one frame into one text run and splits the answer around a tool row", async () => {
    const agent = fakeAgent(() => [])
    const listeners: ((e: AgentStreamEnvelope) => void)[] = []
    agent.onEvent = (h) => (listeners.push(h), () => {})
    const emit = (events: AgentStreamEvent[]) =>
      events.forEach((event) =>
        listeners.forEach((h) => h({ conversationId: "c", turnId: agent.send.mock.calls[0][0].turnId, event })),
      )
    void sendTurn("c", "codex", undefined, "Hello")
    emit([
      { kind: "stream-message", text: "Three " },
      { kind: "stream-message", text: "papers" },
    ])
    expect(getConversationState("c").messages).toHaveLength(1) // Nothing applied before the frame.
    frame()
    emit([
      { kind: "tool-use-start", id: "t1", tool: "search_papers", args: { query: "q" } },
      { kind: "stream-message", text: " agree." },
      { kind: "tool-result", id: "t1", tool: "search_papers", result: { hits: 3 } },
      { kind: "final-message", text: " all agree." },
      { kind: "done" },
    ])
    const state = getConversationState("c")
    const answer = state.messages[1]
    expect(answer.timeline!.map((entry) => (entry.kind === "text" ? entry.text : "tool"))).toEqual([
      "Three papers",
      "tool",
      " all agree.",
    ])
    expect(answer.activities![0]).toMatchObject({ label: "Searching papers", status: "completed", output: { hits: 3 } })
    expect(answer.sources).toEqual([{ tool: "search_papers", label: "Searching papers" }])
    expect(state.streaming).toBe(false)
    expect(answer.completedAt).toBeDefined()
  })

  it("ignores events of a closed turn or another turn id, and applies events without one", async () => {
    fakeAgent(() => [{ kind: "final-message", text: "first" }, { kind: "done" }])
    await sendTurn("c", "codex", undefined, "One")
    const [, first] = getConversationState("c").messages
    expect(first.text).toBe("first")
    const agent = fakeAgent(() => [
      [{ kind: "final-message", text: "stale" }, "another-turn"],
      [{ kind: "progress", text: "Looking", node: "plan" }, undefined],
    ])
    void sendTurn("c", "codex", undefined, "Two")
    const state = getConversationState("c")
    expect(agent.sent).toHaveLength(1)
    expect(state.messages.at(-1)!.text).toBe("")
    expect(state.status).toBe("Planning")
    expect(state.streaming).toBe(true)
  })

  it("shows why the program waits before it asks again, as its status", () => {
    const notice = "Claude is rate-limited; retrying (attempt 3 of 10)"
    fakeAgent(() => [{ kind: "thinking-start", label: notice }])
    void sendTurn("c", "claude", undefined, "Q")
    expect(getConversationState("c").status).toBe(notice)
  })

  it.each([
    ["socket hang up", true],
    ["The scripted provider refused this request.", false],
  ])("an error %s marks the turn failed, interrupted when retryable", async (message, interrupted) => {
    fakeAgent(() => [
      { kind: "stream-message", text: "Let me check…" },
      { kind: "error", message },
    ])
    await sendTurn("c", "codex", undefined, "Q")
    const state = getConversationState("c")
    expect(state.messages.at(-1)!.text).toBe(`Let me check…⚠️ ${message}`)
    expect([state.failed, state.interrupted, state.streaming]).toEqual([true, interrupted, false])
  })

  it("ends a turn whose stream closed without done or error as interrupted, so Continue can pick it up", async () => {
    fakeAgent(() => [{ kind: "stream-message", text: "Half an ans" }], "closes")
    await sendTurn("c", "codex", undefined, "Q")
    const state = getConversationState("c")
    expect(state.messages.at(-1)).toMatchObject({ text: `Half an ans⚠️ ${STREAM_BROKE}`, interrupted: true })
    expect([state.streaming, state.failed, state.interrupted, state.cancelled]).toEqual([false, true, true, false])
  })

  it("restores a conversation whose last answer was cut off as interrupted, and continues it as the panel sends", async () => {
    const cutOff = [
      { id: "1", role: "user" as const, text: "Why?", restored: true },
      { id: "2", role: "assistant" as const, text: "Because", restored: true, interrupted: true },
    ]
    seedConversation("c", cutOff)
    seedConversation("finished", [cutOff[0], { ...cutOff[1], interrupted: undefined }])
    expect(getConversationState("finished").interrupted).toBe(false)
    expect(getConversationState("c")).toMatchObject({ interrupted: true, failed: false, cancelled: false })

    const agent = fakeAgent(() => [{ kind: "final-message", text: "…the rest." }, { kind: "done" }])
    await continueTurn("c", { provider: "claude", model: "m", opts: { workingDirectory: "/w", agentPrompt: "x" } })
    const [request] = agent.send.mock.calls[0] as unknown as [Record<string, unknown>]
    expect(request).toMatchObject({ provider: "claude", model: "m", workingDirectory: "/w" })
    expect(request.prompt).toContain("User: Why?\nAssistant: Because\n</conversation_history>\n\nContinue.")
    const state = getConversationState("c")
    expect(state.messages.map((m) => m.role)).toEqual(["user", "assistant", "assistant"])
    expect(state.interrupted).toBe(false)
  })

  it("continues a stopped answer with the part the program gave, which its resumed session lacks", async () => {
    const agent = fakeAgent((_, prompt) => (prompt === "Tell me" ? [{ kind: "stream-message", text: "Wombats dig" }] : []))
    void sendTurn("c", "claude", undefined, "Tell me")
    cancelTurn("c")
    void continueTurn("c")
    expect(agent.sent[1].prompt).toMatch(/^Continue\.\n\n<stopped_answer>\n.*\nWombats dig\n<\/stopped_answer>$/s)
  })

  it("retries by replacing the failed answer, and continues without showing a user message", async () => {
    const agent = fakeAgent(() => [{ kind: "error", message: "stream disconnected: socket hang up" }])
    await sendTurn("c", "claude", "m", "Summarise")
    await retryTurn("c")
    expect(getConversationState("c").messages.map((m) => m.role)).toEqual(["user", "assistant"])
    await continueTurn("c")
    expect(agent.sent.map((s) => s.prompt)).toEqual(["Summarise", "Summarise", "Continue."])
    expect(getConversationState("c").messages.map((m) => m.role)).toEqual(["user", "assistant", "assistant"])
  })

  it("carries the saved history on the first send only, and again after that send failed", async () => {
    seedConversation("c", [
      { id: "1", role: "user", text: "Earlier   question", restored: true },
      { id: "2", role: "assistant", text: "Earlier answer", restored: true },
    ])
    const agent = fakeAgent(() => [])
    agent.send.mockRejectedValueOnce(new Error("cannot reach the engine"))
    await sendTurn("c", "codex", undefined, "Now")
    expect(getConversationState("c").interrupted).toBe(false) // "cannot reach the engine" is not retryable wording.
    void sendTurn("c", "codex", undefined, "Again")
    cancelTurn("c")
    void sendTurn("c", "codex", undefined, "Third")
    expect(agent.send.mock.calls.map(([r]) => r.prompt.startsWith("<conversation_history>"))).toEqual([
      true,
      true,
      false,
    ])
    expect(agent.send.mock.calls[1][0].prompt).toContain(
      "User: Earlier question\nAssistant: Earlier answer\n</conversation_history>\n\nAgain",
    )
  })

  it("shows a permission request, answers it, and denies a pending one when stopped", async () => {
    const agent = fakeAgent(() => [
      { kind: "permission-request", id: "perm_1", tool: "apply_workspace_edit", input: {}, blockedPath: "main.tex" },
    ])
    void sendTurn("c", "codex", undefined, "Edit")
    let state = getConversationState("c")
    expect(state.status).toBe("Permission needed")
    expect(state.activity.at(-1)).toMatchObject({
      text: "Permission needed for apply_workspace_edit: main.tex",
      status: "waiting",
    })
    respondPermission("c", "allow")
    state = getConversationState("c")
    expect([state.status, state.pendingPermission]).toEqual(["Thinking", null])
    expect(state.activity.at(-1)).toMatchObject({ text: "Allowed once", label: "Permission", status: "completed" })
    respondPermission("c", "deny") // Nothing pending any more: no second answer.
    expect(agent.respondPermission).toHaveBeenCalledTimes(1)

    resetConversationStore()
    const again = fakeAgent(() => [
      { kind: "tool-use-start", id: "t1", tool: "search_papers", args: { query: "q" } },
      { kind: "tool-use-start", id: "t2", tool: "create_workspace_file", args: { rel_path: "notes.md" } },
      { kind: "permission-request", id: "perm_2", tool: "create_workspace_file", input: null },
    ])
    void sendTurn("c", "codex", undefined, "Edit")
    cancelTurn("c")
    expect(again.respondPermission).toHaveBeenCalledWith("perm_2", "deny")
    expect(again.cancel).toHaveBeenCalledWith("c")
    state = getConversationState("c")
    expect(state).toMatchObject({ cancelled: true, streaming: false, pendingPermission: null })
    // Nothing of the stopped turn runs on: the card's tool ends denied, a tool still under way ends with it.
    const rows = state.messages.at(-1)!.activities!.map((a) => `${a.text}: ${a.status}`)
    expect(rows).toEqual([
      "Searching papers: failed",
      "Creating files: failed",
      "Permission needed for create_workspace_file: waiting",
      "Denied: failed",
    ])
  })

  it("closes a card the engine withdrew, so a late Allow answers nothing", () => {
    const agent = fakeAgent(() => [
      { kind: "permission-request", id: "perm_3", tool: "create_workspace_file", input: {} },
      {
        kind: "tool-result",
        id: "t1",
        tool: "create_workspace_file",
        isError: true,
        result: { error: "Permission request expired" },
      },
    ])
    void sendTurn("c", "claude", undefined, "Notes")
    const state = getConversationState("c")
    expect(state.pendingPermission).toBeNull()
    expect(state.activity).toContainEqual(
      expect.objectContaining({ text: "Permission request expired", label: "Permission", status: "failed" }),
    )
    respondPermission("c", "allow")
    expect(agent.respondPermission).not.toHaveBeenCalled()
  })
})

describe("withConversationHistory and retryable errors", () => {
  it("keeps the newest lines within the limit, always at least one", () => {
    const long = "x".repeat(13000)
    const wrapped = withConversationHistory([{ id: "1", role: "user", text: long, restored: true }], "P")
    expect(wrapped.split("\n")[2]).toBe(`User: ${long}`)
  })

  it.each([
    ["ECONNRESET while reading", true],
    ["rate-limit reached", true],
    ["HTTP 503", true],
    ["code 5030", false],
    ["Permission denied", false],
  ])("%s", (text, retryable) => expect(isRetryableAgentError(text)).toBe(retryable))
})
