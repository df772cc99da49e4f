import { act, renderHook } from "@testing-library/react"
import { StrictMode, type ReactNode } from "react"
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import { installFakeBridge, type FakeBridge } from "../../test-support/fakeBridge"
import type { FakeHost } from "../../test-support/fakeHost"
import { EngineProvider, useEngineConnection } from "./EngineProvider"

// The engine's /health as the fake fetch answers it: no answer at all, or a JSON reply.
let health: "down" | { ready: boolean }
let fake: FakeHost
let installed: FakeBridge
let recovered: number
const countRecovered = () => void recovered++

beforeEach(() => {
  vi.useFakeTimers()
  health = "down"
  recovered = 0
  window.addEventListener("engine:recovered", countRecovered)
  vi.stubGlobal("fetch", async (url: string) => {
    if (!url.endsWith("/health") || health === "down") throw new TypeError("Failed to fetch")
    return new Response(JSON.stringify(health), { status: 200 })
  })
  installed = installFakeBridge({
    engine_state: () => null,
    engine_connection: () => ({ baseUrl: "http://127.0.0.1:5", token: "t", state: "Ready" }),
  })
  fake = installed.fake
})

afterEach(() => {
  window.removeEventListener("engine:recovered", countRecovered)
  installed.uninstall()
  vi.unstubAllGlobals()
  vi.useRealTimers()
})

const wrapper = ({ children }: { children: ReactNode }) => (
  <StrictMode>
    <EngineProvider>{children}</EngineProvider>
  </StrictMode>
)

async function mount() {
  const hook = renderHook(() => useEngineConnection(), { wrapper })
  await advance(0)
  return hook
}

const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)))
const hostStatus = (status: string) => act(async () => fake.emit("engine:status", { status, generation: 1 }))

describe("host-driven connection", () => {
  it("goes warming without a client, then ready with a client from the engine info", async () => {
    const { result } = await mount()
    expect(result.current).toMatchObject({ status: "connecting", client: null })
    await hostStatus("warming")
    expect(result.current).toMatchObject({ status: "warming", client: null })
    await hostStatus("ready")
    await advance(0)
    expect(result.current.status).toBe("ready")
    expect(result.current.client?.info).toEqual({ baseUrl: "http://127.0.0.1:5", token: "t" })
    expect(recovered).toBe(0)
  })

  it("retries after a failed engine with growing pauses: 2 s, 4 s, 8 s, 15 s, 15 s", async () => {
    fake.answers.engine_state = () => ({ status: "failed", generation: 3 })
    const { result } = await mount()
    expect(result.current).toMatchObject({ status: "unreachable", client: null })
    const runs = () => fake.callsOf("engine_state").length
    const startRuns = runs()
    const pauses = [2000, 4000, 8000, 15000, 15000]
    for (const [index, pause] of pauses.entries()) {
      await advance(pause - 1)
      expect(runs()).toBe(startRuns + index)
      await advance(1)
      expect(runs()).toBe(startRuns + index + 1)
      expect(result.current.status).toBe("unreachable")
    }
  })

  it("announces a recovery once and keeps the connection when the pending retry would have fired", async () => {
    fake.answers.engine_state = () => ({ status: "failed", generation: 1 })
    const { result } = await mount()
    expect(result.current.status).toBe("unreachable")
    await hostStatus("ready")
    await advance(0)
    expect(result.current.status).toBe("ready")
    const client = result.current.client
    await advance(20000)
    expect(result.current.status).toBe("ready")
    expect(result.current.client).toBe(client)
    expect(recovered).toBe(1)
  })
})

describe("probe-driven connection", () => {
  it("goes connecting, warming with a client, then ready", async () => {
    health = { ready: false }
    const { result } = await mount()
    expect(result.current.status).toBe("warming")
    const warmingClient = result.current.client
    expect(warmingClient).not.toBeNull()
    health = { ready: true }
    await advance(300)
    expect(result.current.status).toBe("ready")
    expect(result.current.client).toBe(warmingClient)
  })

  it("gives up only at the 60 s limit while the engine never answered", async () => {
    const { result } = await mount()
    await advance(58000)
    expect(result.current.status).toBe("connecting")
    await advance(4000)
    expect(result.current.status).toBe("unreachable")
  })

  it("turns unreachable after five failed probes once the engine had answered", async () => {
    health = { ready: false }
    const { result } = await mount()
    expect(result.current.status).toBe("warming")
    health = "down"
    await advance(300 + 450 + 675 + 1013) // four more probes fail
    expect(result.current.status).toBe("warming")
    await advance(1520)
    expect(result.current.status).toBe("unreachable")
  })

  it("needs two failed checks in a row to leave ready", async () => {
    health = { ready: true }
    const { result } = await mount()
    expect(result.current.status).toBe("ready")
    health = "down"
    await advance(10000)
    health = { ready: true }
    await advance(10000)
    health = "down"
    await advance(10000)
    expect(result.current.status).toBe("ready")
    await advance(10000)
    expect(result.current).toMatchObject({ status: "unreachable", client: null })

    health = { ready: true }
    await advance(2000)
    expect(result.current.status).toBe("ready")
    expect(recovered).toBe(1)
  })

  it("starts over at connecting on retry", async () => {
    health = { ready: true }
    const { result } = await mount()
    expect(result.current.status).toBe("ready")
    health = "down"
    await act(async () => result.current.retry())
    expect(result.current).toMatchObject({ status: "connecting", client: null })
    health = { ready: true }
    await advance(300)
    expect(result.current.status).toBe("ready")
  })

  it("is unreachable without a bridge once the engine info never came", async () => {
    delete window.fenk
    const { result } = await mount()
    await advance(11 * 400 - 1)
    expect(result.current.status).toBe("connecting")
    await advance(1)
    expect(result.current.status).toBe("unreachable")
  })
})

it("gives components outside a provider a connecting value with a harmless retry", () => {
  const { result } = renderHook(() => useEngineConnection())
  expect(result.current).toMatchObject({ status: "connecting", client: null })
  expect(() => result.current.retry()).not.toThrow()
})
