import { act, renderHook, waitFor } from "@testing-library/react"
import type { ReactNode } from "react"
import { describe, expect, it, vi } from "vitest"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import type { EngineClient } from "./engineClient"
import type { EngineConnectionStatus } from "./engineConnection"
import { createSharedClientList } from "./sharedClientList"

const EMPTY: string[] = []

/// A load whose answers the test hands out one at a time.
function controlledLoad() {
  const waiting: ((value: string[]) => void)[] = []
  const load = vi.fn(() => new Promise<string[]>((resolve) => waiting.push(resolve)))
  const answer = async (value: string[]) => {
    await waitFor(() => expect(waiting.length).toBeGreaterThan(0))
    await act(async () => waiting.shift()!(value))
  }
  return { load, answer }
}

function renderViews(
  list: ReturnType<typeof createSharedClientList<string[]>>,
  status: EngineConnectionStatus = "ready",
) {
  const client = {} as EngineClient
  const wrapper = ({ children }: { children: ReactNode }) => (
    <TestEngineProvider client={client} status={status}>
      {children}
    </TestEngineProvider>
  )
  const first = renderHook(() => list.useList(), { wrapper })
  const mountSecond = () => renderHook(() => list.useList(), { wrapper })
  return { client, first, mountSecond }
}

describe("a shared client list", () => {
  it("is one list for every view: a view mounted on an empty list sees what a later reload found", async () => {
    const { load, answer } = controlledLoad()
    const list = createSharedClientList(EMPTY, load)
    const { client, first, mountSecond } = renderViews(list)
    expect(first.result.current).toMatchObject({ data: [], loading: true })
    await answer([])
    expect(first.result.current).toMatchObject({ data: [], loading: false })

    // The second view's own mount refresh, then an import's reload from outside any view.
    const second = mountSecond()
    await answer([])
    act(() => list.reload(client))
    await answer(["imported"])
    expect(first.result.current.data).toEqual(["imported"])
    expect(second.result.current.data).toEqual(["imported"])

    // A delete made from one view reaches the other.
    act(() => second.result.current.reload())
    await answer([])
    expect(first.result.current.data).toEqual([])
  })

  it("loads once more after a running load when a change is reported meanwhile, but not for a view mounting", async () => {
    const { load, answer } = controlledLoad()
    const list = createSharedClientList(EMPTY, load)
    const { client, mountSecond } = renderViews(list)
    mountSecond() // Its mount refresh joins the running load.
    act(() => list.reload(client)) // An import ended while the list was read: what it read may predate it.
    await answer(["before"])
    await answer(["before", "after"])
    expect(load).toHaveBeenCalledTimes(2)
  })

  it("keeps what it had when a reload fails, with the failure, and stands for the connection without a client", async () => {
    const load = vi.fn(async () => ["kept"])
    const list = createSharedClientList(EMPTY, load)
    const { first } = renderViews(list)
    await waitFor(() => expect(first.result.current.data).toEqual(["kept"]))
    load.mockRejectedValueOnce(new Error("engine request timed out"))
    act(() => first.result.current.reload())
    await waitFor(() => expect(first.result.current.error).toBe("engine request timed out"))
    expect(first.result.current.data).toEqual(["kept"])

    const offline = renderViews(createSharedClientList(EMPTY, load), "unreachable").first
    expect(offline.result.current).toMatchObject({ data: [], loading: false, error: "Local engine not reachable" })
  })
})
