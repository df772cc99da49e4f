import { act, renderHook, waitFor } from "@testing-library/react"
import type { ReactNode } from "react"
import { describe, expect, it, vi } from "vitest"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import type { EngineClient } from "./engineClient"
import type { EngineConnectionStatus } from "./engineConnection"
import { createWeakCache } from "./resourceCache"
import { useClientResource } from "./useClientResource"

const EMPTY: string[] = []

function renderList(initial: EngineConnectionStatus) {
  const client = {} as EngineClient
  const cache = createWeakCache<EngineClient, string[]>()
  const load = vi.fn(async () => ["m1"])
  let status = initial
  const wrapper = ({ children }: { children: ReactNode }) => (
    <TestEngineProvider client={client} status={status}>
      {children}
    </TestEngineProvider>
  )
  const hook = renderHook(() => useClientResource(cache, EMPTY, load), { wrapper })
  const rerenderWith = (next: EngineConnectionStatus) => {
    status = next
    hook.rerender()
  }
  return { ...hook, load, rerenderWith }
}

describe("useClientResource", () => {
  it("waits for a ready connection before it loads, also when a client already exists", async () => {
    const { result, load, rerenderWith } = renderList("warming")
    expect(result.current).toMatchObject({ client: null, data: [], loading: true, error: null })
    expect(load).not.toHaveBeenCalled()
    rerenderWith("ready")
    await waitFor(() => expect(result.current).toMatchObject({ data: ["m1"], loading: false }))
    expect(load).toHaveBeenCalledTimes(1)
  })

  it("loads again when the engine has recovered", async () => {
    const { result, load } = renderList("ready")
    await waitFor(() => expect(result.current.data).toEqual(["m1"]))
    load.mockResolvedValueOnce(["m1", "m2"])
    act(() => void window.dispatchEvent(new CustomEvent("engine:recovered")))
    await waitFor(() => expect(result.current.data).toEqual(["m1", "m2"]))
    expect(load).toHaveBeenCalledTimes(2)
  })

  it("stands for the connection while there is no client", () => {
    const { result } = renderList("unreachable")
    expect(result.current).toMatchObject({ data: [], loading: false, error: "Local engine not reachable" })
  })
})
