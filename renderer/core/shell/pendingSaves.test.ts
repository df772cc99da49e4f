import { afterEach, describe, expect, it, vi } from "vitest"
import { createPendingSaves } from "./pendingSaves"

afterEach(() => vi.useRealTimers())

describe("pendingSaves", () => {
  it("finishes every held save at once and names those that failed or took too long", async () => {
    vi.useFakeTimers()
    const saves = createPendingSaves()
    const order: string[] = []
    const done = { label: "Review notes", flush: async () => void order.push("notes") }
    const refused = { label: "Note on page 3", flush: () => Promise.reject(new Error("annotation not found")) }
    const stuck = { label: "Note on page 9", flush: () => new Promise(() => {}) }
    const owners = [{}, {}, {}]
    saves.hold(owners[0], done)
    saves.hold(owners[1], refused)
    saves.hold(owners[2], stuck)
    expect(saves.get()).toHaveLength(3)

    const flushed = saves.flushAll(5000)
    await vi.advanceTimersByTimeAsync(5000)
    expect(await flushed).toEqual([
      { label: "Note on page 3", error: "annotation not found" },
      { label: "Note on page 9", error: "still saving after 5 s" },
    ])
    expect(order).toEqual(["notes"])

    saves.release(owners[1])
    saves.release(owners[1])
    expect(saves.get().map((save) => save.label)).toEqual(["Review notes", "Note on page 9"])
  })

  it("tells its listeners of a new hold, not of a field holding again on every key, and flushes the latest", async () => {
    const saves = createPendingSaves()
    const heard = vi.fn()
    saves.subscribe(heard)
    const owner = {}
    const sent: string[] = []
    saves.hold(owner, { label: "Review notes", flush: async () => void sent.push("first") })
    const snapshot = saves.get()
    saves.hold(owner, { label: "Review notes", flush: async () => void sent.push("latest") })
    expect(heard).toHaveBeenCalledTimes(1)
    expect(saves.get()).toBe(snapshot)
    await saves.flushAll()
    expect(sent).toEqual(["latest"])
    saves.hold(owner, { label: "Notes of “Sparse attention”", flush: async () => {} })
    expect(heard).toHaveBeenCalledTimes(2)
  })

  it("answers no failures when nothing is held", async () => {
    expect(await createPendingSaves().flushAll()).toEqual([])
  })
})
