import { describe, expect, it, vi } from "vitest"
import { createAgentClient, PERMISSION_ROUTE_CAP } from "./agentClient"

function sse(blocks: unknown[]) {
  return blocks.map((value) => `data: ${JSON.stringify(value)}\n\n`).join("")
}

function client(handle: (url: string, init: RequestInit) => Response | Promise<Response>) {
  const fetch = vi.fn(async (url: string, init: RequestInit) => handle(url, init))
  const invoke = vi.fn(async () => ({ baseUrl: "http://e", token: "tok" }))
  const agent = createAgentClient({
    invoke,
    pickFiles: async () => [],
    fetch: fetch as unknown as typeof globalThis.fetch,
  })
  return { agent, fetch, invoke }
}

const permission = (id: string) => ({
  conversationId: "c1",
  turnId: "t",
  event: { kind: "permission-request", id, tool: "x", input: null },
})

describe("the agent client", () => {
  it("opens a session once, retries it after a failure, and hands valid events to subscribers", async () => {
    let sessionFails = true
    const { agent, fetch } = client((url, init) => {
      if (url.endsWith("/v1/agent/sessions")) {
        if (sessionFails)
          return new Response(JSON.stringify({ detail: "internal engine error: disk" }), { status: 500 })
        return new Response(null, { status: 204 })
      }
      expect(init.headers).toMatchObject({ Accept: "text/event-stream", Authorization: "Bearer tok" })
      expect(JSON.parse(String(init.body))).not.toHaveProperty("conversationId")
      return new Response(
        sse([
          { conversationId: "c1", turnId: "t", event: { kind: "done" } },
          { conversationId: "c1", event: { kind: "nope" } },
        ]),
      )
    })
    const seen: unknown[] = []
    agent.onEvent((envelope) => seen.push(envelope.event))
    const turn = { conversationId: "c1", provider: "codex" as const, prompt: "hi", turnId: "t" }
    await expect(agent.send(turn)).rejects.toThrow("internal engine error: disk")
    sessionFails = false
    await agent.send(turn)
    await agent.send(turn)
    expect(fetch.mock.calls.filter(([url]) => url.endsWith("/v1/agent/sessions"))).toHaveLength(2)
    expect(seen).toEqual([{ kind: "done" }, { kind: "done" }])
  })

  it("a send waits for the session opened ahead of it rather than opening another, on the same connection", async () => {
    let openSession = () => {}
    const { agent, fetch, invoke } = client((url) => {
      if (url.endsWith("/v1/agent/sessions") && fetch.mock.calls.length === 1)
        return new Promise((done) => (openSession = () => done(new Response(null, { status: 204 }))))
      if (url.endsWith("/v1/agent/sessions")) return new Response(null, { status: 204 })
      return new Response(sse([{ conversationId: "c1", turnId: "t", event: { kind: "done" } }]))
    })
    const opened = agent.openSession("c1")
    const sent = agent.send({ conversationId: "c1", provider: "claude", prompt: "hi", turnId: "t" })
    await vi.waitFor(() => expect(fetch).toHaveBeenCalledTimes(1))
    expect(fetch.mock.calls.map(([url]) => url)).toEqual(["http://e/v1/agent/sessions"]) // The turn waits for it.
    openSession()
    await Promise.all([opened, sent])
    expect(fetch.mock.calls.map(([url]) => url)).toEqual([
      "http://e/v1/agent/sessions",
      "http://e/v1/agent/sessions/c1/messages",
    ])
    expect(invoke).toHaveBeenCalledTimes(1)

    // Opened and its connection known: the question leaves before the send returns, ahead of any rendering.
    await agent.openSession("c2")
    void agent.send({ conversationId: "c2", provider: "claude", prompt: "hi", turnId: "t" })
    expect(fetch.mock.calls.at(-1)![0]).toBe("http://e/v1/agent/sessions/c2/messages")
  })

  it("a chat's title waits for the session its first send opens: the engine knows no conversation before it", async () => {
    let openSession = () => {}
    const opened = new Set<string>()
    const { agent, fetch } = client((url, init) => {
      if (url.endsWith("/v1/agent/sessions"))
        return new Promise((done) => {
          openSession = () => {
            opened.add(JSON.parse(String(init.body)).conversationId)
            done(new Response(null, { status: 204 }))
          }
        })
      if (url.endsWith("/title"))
        return opened.has("c1")
          ? new Response(null, { status: 204 })
          : new Response(JSON.stringify({ detail: "conversation not found" }), { status: 404 })
      return new Response(sse([{ conversationId: "c1", turnId: "t", event: { kind: "done" } }]))
    })
    const sent = agent.send({ conversationId: "c1", provider: "codex", prompt: "hi", turnId: "t" })
    const titled = agent.setConversationTitle("c1", "hi", false)
    await vi.waitFor(() => expect(fetch).toHaveBeenCalledTimes(1))
    openSession()
    await Promise.all([sent, titled])
    expect(fetch.mock.calls.filter(([url]) => url.endsWith("/v1/agent/sessions"))).toHaveLength(1)
  })

  it("a send after a session that failed to open ahead asks for the engine's connection afresh", async () => {
    const fetch = vi.fn(async (url: string) => {
      if (url.startsWith("http://old")) throw new TypeError("fetch failed") // The engine restarted elsewhere.
      if (url.endsWith("/v1/agent/sessions")) return new Response(null, { status: 204 })
      return new Response(sse([{ conversationId: "c1", turnId: "t", event: { kind: "done" } }]))
    })
    const invoke = vi
      .fn()
      .mockResolvedValueOnce({ baseUrl: "http://old", token: "tok" })
      .mockResolvedValue({ baseUrl: "http://new", token: "tok" })
    const agent = createAgentClient({
      invoke,
      pickFiles: async () => [],
      fetch: fetch as unknown as typeof globalThis.fetch,
    })
    await expect(agent.openSession("c1")).rejects.toThrow("cannot reach the engine")
    await agent.send({ conversationId: "c1", provider: "claude", prompt: "hi", turnId: "t" })
    expect(fetch.mock.calls.map(([url]) => url).slice(1)).toEqual([
      "http://new/v1/agent/sessions",
      "http://new/v1/agent/sessions/c1/messages",
    ])
  })

  it("sends each turn with its own screen only, never one described earlier", async () => {
    const bodies: unknown[] = []
    const { agent } = client((url, init) => {
      if (url.endsWith("/v1/agent/sessions")) return new Response(null, { status: 204 })
      bodies.push(JSON.parse(String(init.body)))
      return new Response(sse([{ conversationId: "c", turnId: "t", event: { kind: "done" } }]))
    })
    const turn = { conversationId: "c", provider: "claude" as const, prompt: "Plan my week", turnId: "t" }
    const plan = { surface: "plan", currentManuscript: { id: "m1", title: "Graphs", deadline: "2027-01-10" } }
    await agent.send({ ...turn, appContext: plan })
    agent.updateAppViewContext({ surface: "reviews", review: { memo: "private" } })
    await agent.send(turn)
    expect(bodies).toEqual([
      { provider: "claude", prompt: "Plan my week", turnId: "t", appContext: plan },
      { provider: "claude", prompt: "Plan my week", turnId: "t" },
    ])
  })

  it("fails a turn refused before its stream with the engine's detail, else the status", async () => {
    const { agent } = client((url) =>
      url.endsWith("/sessions") ? new Response(null, { status: 204 }) : new Response("oops", { status: 502 }),
    )
    await expect(agent.send({ conversationId: "c", provider: "codex", prompt: "p", turnId: "t" })).rejects.toThrow(
      "engine returned 502",
    )
  })

  it("routes permission answers by request id, forgets the oldest past the cap and answers false for unknown ids", async () => {
    const requests = Array.from({ length: PERMISSION_ROUTE_CAP + 1 }, (_, i) => permission(`perm_${i}`))
    const { agent, fetch } = client((url) => {
      if (url.endsWith("/messages")) return new Response(sse(requests))
      if (url.includes("/permissions/")) return new Response(JSON.stringify({ handled: true }))
      return new Response(null, { status: 204 })
    })
    await agent.send({ conversationId: "c1", provider: "codex", prompt: "p", turnId: "t" })
    expect(await agent.respondPermission("perm_0", "allow")).toBe(false)
    expect(await agent.respondPermission("perm_1", "deny")).toBe(true)
    expect(fetch.mock.calls.at(-1)![0]).toBe("http://e/v1/agent/sessions/c1/permissions/perm_1")
    expect(await agent.respondPermission("perm_1", "deny")).toBe(false)
  })

  it("waits for the engine up to its limit", async () => {
    let clock = 0
    const agent = createAgentClient({
      invoke: async () => null,
      pickFiles: async () => [],
      now: () => clock,
      sleep: async (ms) => void (clock += ms),
    })
    await expect(agent.providers()).rejects.toThrow("engine is not running")
    expect(clock).toBeGreaterThanOrEqual(20000)
  })
})
