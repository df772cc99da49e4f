import { afterEach, describe, expect, it, vi } from "vitest"
import type { AgentStreamEnvelope, AgentStreamEvent } from "../agentEvents"
import {
  cleanModelTitle,
  conversationTitleFromText,
  generateConversationTitle,
  relativeTimeLabel,
  titleFromMessages,
} from "./conversationTitles"

afterEach(() => vi.useRealTimers())

describe("titles", () => {
  it.each([
    ["runs of white space made one blank", "  How  do\n\tI cite?  ", "How do I cite?"],
    ["an empty text", "   ", "New conversation"],
    ["sixty characters kept", "a".repeat(60), "a".repeat(60)],
    ["seventy characters cut to 57", "a".repeat(56) + " " + "b".repeat(13), "a".repeat(56) + "…"],
  ])("from text: %s", (_, text, expected) => expect(conversationTitleFromText(text)).toBe(expected))

  it("takes the first user message with text, else the first message with text", () => {
    expect(
      titleFromMessages([
        { role: "assistant", text: "Hello" },
        { role: "user", text: " " },
        { role: "user", text: "Question" },
      ]),
    ).toBe("Question")
    expect(titleFromMessages([{ role: "assistant", text: "Hello" }])).toBe("Hello")
    expect(titleFromMessages([])).toBe("New conversation")
  })

  it.each([
    ["quoted seven words with a full stop", '"One two three four five six seven."', "One two three four five six"],
    [
      "curly quotes, stars and a heading mark",
      "## **“Sparse Attention Survey”**!\nsecond line",
      "Sparse Attention Survey",
    ],
    ["the first non-empty line", "\n\n  Title here  \nmore", "Title here"],
    [
      "long words cut to 45",
      "Extraordinarily Comprehensive Longitudinal Investigation",
      "Extraordinarily Comprehensive Longitudinal In…",
    ],
    ["only marks", '"..."', undefined],
    ["nothing", "  \n ", undefined],
  ])("cleans a model reply: %s", (_, reply, expected) => expect(cleanModelTitle(reply)).toBe(expected))

  const now = new Date(2026, 5, 15, 12, 0).getTime()
  it.each([
    [30_000, "just now"],
    [5 * 60_000, "5m ago"],
    [59 * 60_000 + 59_000, "59m ago"],
    [3 * 3600_000, "3h ago"],
    [24 * 3600_000, "yesterday"],
    [6 * 24 * 3600_000, "6d ago"],
  ])("labels an age of %i ms as %s", (age, expected) => expect(relativeTimeLabel(now - age, now)).toBe(expected))

  it("labels a week and more with the date", () => {
    const then = now - 7 * 24 * 3600_000
    expect(relativeTimeLabel(then, now, "en-US")).toBe(new Date(then).toLocaleDateString("en-US"))
  })
})

function titleAgent(reply: (conversationId: string) => AgentStreamEvent[], fail = false) {
  const handlers = new Set<(envelope: AgentStreamEnvelope) => void>()
  const agent = {
    prompts: [] as string[],
    handlers,
    onEvent: (handler: (envelope: AgentStreamEnvelope) => void) => {
      handlers.add(handler)
      return () => void handlers.delete(handler)
    },
    send: vi.fn(async (request: { conversationId: string; prompt: string }) => {
      agent.prompts.push(request.prompt)
      if (fail) throw new Error("provider not installed")
      const emit = (conversationId: string, event: AgentStreamEvent) =>
        [...handlers].forEach((h) => h({ conversationId, event }))
      emit("chat-other", { kind: "final-message", text: "Not this" })
      for (const event of reply(request.conversationId)) emit(request.conversationId, event)
    }),
  }
  return agent
}

describe("generateConversationTitle", () => {
  it("asks in a conversation of its own and cleans the reply", async () => {
    const agent = titleAgent(() => [
      { kind: "stream-message", text: '"Citing ' },
      { kind: "stream-message", text: 'papers"' },
      { kind: "done" },
    ])
    const title = await generateConversationTitle(agent, "codex", "m", "u".repeat(1200), "How to cite")
    expect(title).toBe("Citing papers")
    expect(agent.send.mock.calls[0][0]).toMatchObject({ provider: "codex", model: "m" })
    expect(agent.send.mock.calls[0][0].conversationId).toMatch(/^title-[0-9a-f-]{36}$/)
    expect(agent.prompts[0]).toBe(
      "Give a SHORT title (2–5 words) for the conversation below. Reply with ONLY the title — no quotes, no trailing punctuation, in the same language as the conversation.\n\n" +
        `User: ${"u".repeat(1000)}\n\nAssistant: How to cite`,
    )
    expect(agent.handlers.size).toBe(0)
  })

  it.each([
    [
      "the final message wins",
      [
        { kind: "stream-message", text: "partial" },
        { kind: "final-message", text: "Final" },
      ],
      "Final",
    ],
    [
      "an empty final message keeps the stream",
      [
        { kind: "stream-message", text: "Streamed" },
        { kind: "final-message", text: "" },
      ],
      "Streamed",
    ],
    [
      "an error gives none",
      [
        { kind: "stream-message", text: "x" },
        { kind: "error", message: "boom" },
      ],
      undefined,
    ],
  ] as [string, AgentStreamEvent[], string | undefined][])("%s", async (_, events, expected) => {
    expect(
      await generateConversationTitle(
        titleAgent(() => events),
        "codex",
        undefined,
        "q",
        "a",
      ),
    ).toBe(expected)
  })

  it("gives none when the send fails or the client cannot send, and what it has after 25 s", async () => {
    expect(
      await generateConversationTitle(
        titleAgent(() => [], true),
        "codex",
        undefined,
        "q",
        "a",
      ),
    ).toBeUndefined()
    expect(await generateConversationTitle({}, "codex", undefined, "q", "a")).toBeUndefined()
    vi.useFakeTimers()
    const slow = titleAgent(() => [{ kind: "stream-message", text: "Half a title" }])
    const pending = generateConversationTitle(slow, "codex", undefined, "q", "a")
    await vi.advanceTimersByTimeAsync(25000)
    expect(await pending).toBe("Half a title")
    expect(slow.handlers.size).toBe(0)
  })
})
