import { act, renderHook, waitFor } from "@testing-library/react"
import { describe, expect, it, vi } from "vitest"
import { createMapCache, createWeakCache } from "./resourceCache"
import { useEngineResource } from "./useEngineResource"

const EMPTY: string[] = []

function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((ok, fail) => ((resolve = ok), (reject = fail)))
  return { promise, resolve, reject }
}

describe("useEngineResource", () => {
  it("shows the cached list at once on a second mount and replaces it when the new load finishes", async () => {
    const cache = createMapCache<string, string[]>()
    const loadOnce = async () => ["a"]
    const first = renderHook(() => useEngineResource({ key: "/r", cache, empty: EMPTY, load: loadOnce }))
    expect(first.result.current).toMatchObject({ data: [], loading: true, error: null })
    await waitFor(() => expect(first.result.current).toMatchObject({ data: ["a"], loading: false }))
    first.unmount()

    const next = deferred<string[]>()
    const load = () => next.promise
    const second = renderHook(() => useEngineResource({ key: "/r", cache, empty: EMPTY, load }))
    expect(second.result.current).toMatchObject({ data: ["a"], loading: false })
    await act(async () => next.resolve(["a", "b"]))
    expect(second.result.current.data).toEqual(["a", "b"])
  })

  it("loads nothing for a null key or when disabled", () => {
    const load = vi.fn(async () => ["x"])
    const cache = createMapCache<string, string[]>()
    cache.set("/r", ["cached"])
    for (const input of [{ key: null }, { key: "/r", enabled: false }]) {
      const { result } = renderHook(() => useEngineResource({ ...input, cache, empty: EMPTY, load }))
      expect(result.current).toMatchObject({ data: [], loading: false, error: null })
    }
    expect(load).not.toHaveBeenCalled()
  })

  it("shows a failed reload's message beside the earlier list", async () => {
    const cache = createMapCache<string, string[]>()
    const onError = vi.fn()
    let fail = false
    const load = async () => {
      if (fail) throw new Error("Local engine not reachable")
      return ["a"]
    }
    const { result } = renderHook(() => useEngineResource({ key: "/r", cache, empty: EMPTY, load, onError }))
    await waitFor(() => expect(result.current.data).toEqual(["a"]))
    fail = true
    act(() => result.current.reload())
    await waitFor(() => expect(result.current.error).toBe("Local engine not reachable"))
    expect(result.current).toMatchObject({ data: ["a"], loading: false })
    expect(onError).toHaveBeenCalledTimes(1)
    expect(cache.get("/r")).toEqual(["a"])
  })

  it("caches a superseded load under its own key without showing it", async () => {
    const cache = createMapCache<string, string[]>()
    const loads = new Map([
      ["/old", deferred<string[]>()],
      ["/new", deferred<string[]>()],
    ])
    const load = (key: string) => loads.get(key)!.promise
    const { result, rerender } = renderHook(({ key }) => useEngineResource({ key, cache, empty: EMPTY, load }), {
      initialProps: { key: "/old" },
    })
    rerender({ key: "/new" })
    await act(async () => loads.get("/old")!.resolve(["old"]))
    expect(result.current).toMatchObject({ data: [], loading: true })
    expect(cache.get("/old")).toEqual(["old"])
    await act(async () => loads.get("/new")!.resolve(["new"]))
    expect(result.current).toMatchObject({ data: ["new"], loading: false })
  })

  it("starts afresh for a new client with a weak cache, and setCached updates view and cache together", async () => {
    const cache = createWeakCache<object, string[]>()
    const load = vi.fn(async () => ["loaded"])
    const oldClient = {}
    const { result, rerender } = renderHook(({ key }) => useEngineResource({ key, cache, empty: EMPTY, load }), {
      initialProps: { key: oldClient },
    })
    await waitFor(() => expect(result.current.data).toEqual(["loaded"]))
    act(() => result.current.setCached((list) => [...list, "added"]))
    expect(result.current.data).toEqual(["loaded", "added"])
    expect(cache.get(oldClient)).toEqual(["loaded", "added"])

    const newClient = {}
    rerender({ key: newClient })
    expect(result.current).toMatchObject({ data: [], loading: true })
    await waitFor(() => expect(result.current.data).toEqual(["loaded"]))
    expect(load).toHaveBeenCalledTimes(2)
  })
})
