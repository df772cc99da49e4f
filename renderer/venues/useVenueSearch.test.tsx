import { act, cleanup, renderHook } from "@testing-library/react"
import type { ReactNode } from "react"
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import type { EngineClient } from "../core/engine/engineClient"
import { emailSetting } from "../core/stores/settings"
import { TestEngineProvider } from "../test-support/TestEngineProvider"
import { useVenueSearch } from "./useVenueSearch"

type Pending = { body: Record<string, unknown>; resolve: (candidates: unknown) => void; reject: (e: unknown) => void }

function setUp(client: EngineClient | null = null) {
  const pending: Pending[] = []
  const search = vi.fn(
    (body: Record<string, unknown>) => new Promise((resolve, reject) => pending.push({ body, resolve, reject })),
  )
  const engine = client ?? ({ venues: { searchReply: search } } as unknown as EngineClient)
  const wrapper = ({ children }: { children: ReactNode }) => (
    <TestEngineProvider client={engine}>{children}</TestEngineProvider>
  )
  const hook = renderHook(({ query }) => useVenueSearch(query, true), { wrapper, initialProps: { query: "" } })
  return { ...hook, search, pending }
}

const hit = (id: string) => ({ venue: { venue_id: id, name: id } })

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  cleanup() // before the e-mail reset below, which would otherwise render a mounted hook once more
  vi.useRealTimers()
  emailSetting.set("")
})

describe("useVenueSearch", () => {
  it("sends nothing for a blank query and shows an idle list", () => {
    const { result, rerender, search } = setUp()
    rerender({ query: "   " })
    act(() => void vi.advanceTimersByTime(1000))
    expect(search).not.toHaveBeenCalled()
    expect(result.current).toEqual({ venues: [], loading: false, error: null, externalError: null })
  })

  it("sends one request 250 ms after the last change and drops a late reply to older input", async () => {
    const { result, rerender, search, pending } = setUp()
    rerender({ query: "n" })
    act(() => void vi.advanceTimersByTime(100))
    rerender({ query: "ne" })
    act(() => void vi.advanceTimersByTime(100))
    rerender({ query: "neu " })
    expect(result.current.loading).toBe(true)
    act(() => void vi.advanceTimersByTime(249))
    expect(search).not.toHaveBeenCalled()
    act(() => void vi.advanceTimersByTime(1))
    expect(search).toHaveBeenCalledTimes(1)
    expect(pending[0].body).toEqual({ query: "neu", include_external: true, top_k: 20, fields: [] })

    rerender({ query: "neural" })
    act(() => void vi.advanceTimersByTime(250))
    await act(async () => pending[0].resolve({ candidates: [hit("old")] }))
    expect(result.current.venues).toEqual([])
    const offline = "Online catalogues are turned off"
    await act(async () => pending[1].resolve({ candidates: [hit("a"), hit("b")], external_error: offline }))
    expect(result.current.venues.map((v) => v.id)).toEqual(["a", "b"])
    expect(result.current.loading).toBe(false)
    expect(result.current.externalError).toBe(offline)

    // A new search keeps the list shown until its reply.
    rerender({ query: "neural n" })
    expect(result.current).toMatchObject({ loading: true, venues: [{ id: "a" }, { id: "b" }] })
  })

  it("sends the contact e-mail as mailto only when it is set, and reports a failure's text", async () => {
    emailSetting.set("me@example.org")
    const { result, rerender, pending } = setUp()
    rerender({ query: "nature" })
    act(() => void vi.advanceTimersByTime(250))
    expect(pending[0].body.mailto).toBe("me@example.org")
    await act(async () => pending[0].reject(new Error("request to /v1/venues/search timed out")))
    expect(result.current).toEqual({
      venues: [],
      loading: false,
      error: "request to /v1/venues/search timed out",
      externalError: null,
    })
  })

  it("ends a waiting search at unmount and ignores a reply that comes after it", async () => {
    const { result, rerender, unmount, search, pending } = setUp()
    rerender({ query: "graph" })
    unmount()
    act(() => void vi.advanceTimersByTime(1000))
    expect(search).not.toHaveBeenCalled()
    expect(vi.getTimerCount()).toBe(0)

    const second = setUp()
    second.rerender({ query: "graph" })
    act(() => void vi.advanceTimersByTime(250))
    second.unmount()
    await act(async () => second.pending[0].resolve({ candidates: [hit("late")] }))
    expect(second.result.current.venues).toEqual([])
    expect(result.current.loading).toBe(true)
    expect(pending).toEqual([])
  })
})
