import { act, cleanup, renderHook } from "@testing-library/react"
import { afterEach, describe, expect, it } from "vitest"
import { parseTrackedList, useTrackedSet } from "./trackedSet"

type Item = { id: string; n?: number }
const KEY = "test.tracked"
const keyOf = (item: Item) => item.id
const stored = () => JSON.parse(localStorage.getItem(KEY) ?? "null")

afterEach(() => {
  cleanup() // Views left mounted would keep the shared list alive into the next test.
  localStorage.clear()
})

describe("parseTrackedList", () => {
  it.each([
    ["not JSON", "{oops", []],
    ["a JSON object", '{"id":"a"}', []],
    ["missing", null, []],
    ["nulls and bad keys", '[null,{"id":"a"},{"id":3},{"name":"x"},{"id":"b"}]', [{ id: "a" }, { id: "b" }]],
    ["a repeated key", '[{"id":"a","n":1},{"id":"b"},{"id":"a","n":2}]', [{ id: "a", n: 2 }, { id: "b" }]],
  ])("%s", (_, text, items) => expect(parseTrackedList(text, keyOf)).toEqual(items))
})

describe("useTrackedSet", () => {
  it("writes the cleaned list back once mounted", () => {
    localStorage.setItem(KEY, '[null,{"id":"a"},{"id":7}]')
    renderHook(() => useTrackedSet<Item>(KEY, keyOf))
    expect(stored()).toEqual([{ id: "a" }])
  })

  it("toggling removes a tracked record and a second toggle appends it at the end", () => {
    localStorage.setItem(KEY, '[{"id":"a"},{"id":"b"}]')
    const { result } = renderHook(() => useTrackedSet<Item>(KEY, keyOf))
    act(() => result.current.toggle({ id: "a" }))
    expect(result.current.has("a")).toBe(false)
    act(() => result.current.toggle({ id: "a" }))
    expect(result.current.items.map(keyOf)).toEqual(["b", "a"])
    expect(stored()).toEqual([{ id: "b" }, { id: "a" }])
  })

  it("is one list for every view of the same key: a change in one is never dropped by the other", () => {
    const screen = renderHook(() => useTrackedSet<Item>(KEY, keyOf))
    const popover = renderHook(() => useTrackedSet<Item>(KEY, keyOf))
    act(() => popover.result.current.toggle({ id: "from-popover" }))
    expect(screen.result.current.has("from-popover")).toBe(true)
    act(() => screen.result.current.toggle({ id: "from-screen" }))
    expect(stored()).toEqual([{ id: "from-popover" }, { id: "from-screen" }])
    expect(popover.result.current.count).toBe(2)
    popover.unmount()
    act(() => screen.result.current.toggle({ id: "from-popover" }))
    expect(stored()).toEqual([{ id: "from-screen" }])
  })

  it("reads the stored list afresh when a view mounts after all others left", () => {
    const first = renderHook(() => useTrackedSet<Item>(KEY, keyOf))
    first.unmount()
    localStorage.setItem(KEY, '[{"id":"written elsewhere"}]')
    const second = renderHook(() => useTrackedSet<Item>(KEY, keyOf))
    expect(second.result.current.has("written elsewhere")).toBe(true)
  })
})
