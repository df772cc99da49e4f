import { describe, expect, it, vi } from "vitest"
import type { AgentProviderStatus, AgentTurnRequest } from "../../assistant/agentClient"
import type { AgentStreamEvent } from "../../assistant/agentEvents"
import { createEmitter } from "../../core/bridge/emitter"
import { pickWebAgentProvider, runVenueAgentTurn, venueActivityLabel, type VenueAgentBridge } from "./venueAgentTurn"

const CONVERSATION = "venue-agent:m1"
const ANSWER = JSON.stringify({ candidates: [{ venueName: "Journal of Tests", kind: "Journal" }] })

type Emitted = { event: AgentStreamEvent; conversationId?: string; turnId?: string | null }

/// A bridge whose turn emits the given events, with this turn's id unless an entry says otherwise (null: none).
function fakeBridge(events: Emitted[], sendFailure?: Error) {
  const stream = createEmitter<Parameters<Parameters<VenueAgentBridge["onEvent"]>[0]>[0]>()
  let listening = 0
  const send = vi.fn(async (request: AgentTurnRequest) => {
    for (const { event, conversationId = request.conversationId, turnId } of events)
      stream.emit({ conversationId, event, ...(turnId === null ? {} : { turnId: turnId ?? request.turnId }) })
    if (sendFailure) throw sendFailure
  })
  const bridge: VenueAgentBridge = {
    providers: async () => [],
    onEvent: (handler) => {
      listening++
      const stop = stream.subscribe(handler)
      return () => {
        listening--
        stop()
      }
    },
    send,
  }
  return { bridge, send, listening: () => listening }
}

function run(bridge: VenueAgentBridge | undefined) {
  const activities: string[] = []
  const turn = runVenueAgentTurn(bridge, {
    conversationId: CONVERSATION,
    provider: "claude",
    prompt: "the prompt",
    onActivity: (activity) => activities.push(activity),
  })
  return { turn, activities }
}

describe("runVenueAgentTurn", () => {
  it("sends one web-enabled turn, reports its steps, and reads only its own events", async () => {
    const { bridge, send, listening } = fakeBridge([
      { event: { kind: "progress", text: "Reading the manuscript context", node: "plan" } },
      { event: { kind: "activity", text: "raw", label: "Labelled step" } },
      { event: { kind: "tool-use-start", id: "t1", tool: "mcp__fenk__search_venues" } },
      { event: { kind: "tool-use-start", id: "t2", tool: "web_search" } },
      { event: { kind: "thinking", text: "hmm" } },
      { event: { kind: "stream-message", text: "ignored prose" } },
      { event: { kind: "final-message", text: "from another chat" }, conversationId: "venue-agent:m2" },
      { event: { kind: "error", message: "another turn failed" }, turnId: "some-other-turn" },
      { event: { kind: "final-message", text: "not yet" }, turnId: null },
      { event: { kind: "final-message", text: `  ${ANSWER}\n` } },
    ])
    const { turn, activities } = run(bridge)
    expect((await turn).map((c) => c.venueName)).toEqual(["Journal of Tests"])
    expect(activities).toEqual(["Reading the manuscript context", "Labelled step", "Finding venues", "Reading the web"])
    expect(send).toHaveBeenCalledTimes(1)
    const request = send.mock.calls[0][0]
    expect(request).toMatchObject({
      conversationId: CONVERSATION,
      provider: "claude",
      prompt: "the prompt",
      webTools: true,
    })
    expect(request.turnId).toMatch(/^[0-9a-f-]{36}$/)
    expect(listening()).toBe(0)
  })

  it("reads the streamed text when no final message came", async () => {
    const half = Math.floor(ANSWER.length / 2)
    const { bridge } = fakeBridge([
      { event: { kind: "stream-message", text: "```json\n" + ANSWER.slice(0, half) } },
      { event: { kind: "stream-message", text: ANSWER.slice(half) + "\n```" } },
    ])
    expect(await run(bridge).turn).toHaveLength(1)
  })

  it.each<[string, Emitted[], Error | undefined, string]>([
    [
      "an empty final message after streamed text",
      [{ event: { kind: "stream-message", text: ANSWER } }, { event: { kind: "final-message", text: "" } }],
      undefined,
      "The AI returned no answer.",
    ],
    ["no text at all", [{ event: { kind: "done" } }], undefined, "The AI returned no answer."],
    [
      "an error event followed by a final message",
      [
        { event: { kind: "error", message: "first" } },
        { event: { kind: "error", message: "The provider refused." } },
        { event: { kind: "final-message", text: ANSWER } },
      ],
      undefined,
      "The provider refused.",
    ],
    ["a failing send", [], new Error("cannot reach the engine"), "cannot reach the engine"],
    [
      "an answer that is no JSON",
      [{ event: { kind: "final-message", text: "Sorry." } }],
      undefined,
      "The AI returned an unreadable response.",
    ],
  ])("fails on %s", async (_, events, sendFailure, message) => {
    const { bridge, listening } = fakeBridge(events, sendFailure)
    await expect(run(bridge).turn).rejects.toThrow(message)
    expect(listening()).toBe(0)
  })

  it("fails without an agent bridge", async () => {
    await expect(run(undefined).turn).rejects.toThrow("The agent bridge is unavailable.")
  })
})

const status = (id: "codex" | "claude", installed: boolean, authenticated: boolean) =>
  ({ id, provider: id, installed, authenticated, status: "", detail: "" }) as AgentProviderStatus

describe("pickWebAgentProvider", () => {
  it.each<[string, () => Promise<unknown>, string | null]>([
    [
      "both ready: the first of the table",
      async () => [status("claude", true, true), status("codex", true, true)],
      "codex",
    ],
    ["only the second signed in", async () => [status("codex", true, false), status("claude", true, true)], "claude"],
    ["none installed", async () => [status("codex", false, false), status("claude", false, false)], null],
    ["no status for any provider", async () => [], null],
    ["a list that is no list", async () => ({ codex: true }), null],
    ["a failing list", async () => Promise.reject(new Error("engine is not running")), null],
  ])("%s", async (_, providers, expected) => {
    const bridge = { providers, onEvent: () => () => {}, send: async () => {} } as unknown as VenueAgentBridge
    expect(await pickWebAgentProvider(bridge)).toBe(expected)
  })

  it("finds none without a bridge", async () => expect(await pickWebAgentProvider(undefined)).toBeNull())
})

describe("venueActivityLabel", () => {
  it.each([
    ["search_venues", "Finding venues"],
    ["mcp__fenk__search_papers", "Searching papers"],
    ["WebFetch", "Reading the web"],
    ["open_url", "Reading the web"],
    ["mcp__browser__Search", "Reading the web"],
    ["run_python", "Working"],
  ])("%s → %s", (tool, label) => expect(venueActivityLabel(tool)).toBe(label))
})
