import { describe, expect, it, vi } from "vitest"
import { createUnsavedWorkRegistry } from "./unsavedWork"

describe("the unsaved work of the open workspaces", () => {
  it("lists what each workspace published until it withdraws it or has no files left, and which are whose", () => {
    const registry = createUnsavedWorkRegistry()
    const changed = vi.fn()
    registry.subscribe(changed)
    const [a, b] = [{}, {}]
    const saveAll = async () => {}
    registry.publish(a, { project: "Thesis", root: "/papers/thesis", files: ["main.tex"], saveAll })
    registry.publish(b, { project: "Notes", root: "/papers/notes", files: ["a.md"], saveAll })
    expect(registry.get().map((work) => work.project)).toEqual(["Thesis", "Notes"])
    expect(registry.filesOf("/papers/notes")).toEqual(["a.md"])
    expect(registry.filesOf("/papers/other")).toEqual([])
    registry.publish(a, { project: "Thesis", root: "/papers/thesis", files: [], saveAll })
    registry.publish(b, null)
    registry.publish(b, null)
    expect(registry.get()).toEqual([])
    expect(changed).toHaveBeenCalledTimes(4)
  })

  it("saves every workspace even when one fails, and answers with the failure", async () => {
    const registry = createUnsavedWorkRegistry()
    const saved = vi.fn(async () => {})
    registry.publish(
      {},
      { project: "A", root: "/a", files: ["x.tex"], saveAll: async () => Promise.reject(new Error("disk full")) },
    )
    registry.publish({}, { project: "B", root: "/b", files: ["y.tex"], saveAll: saved })
    await expect(registry.saveAll()).rejects.toThrow("disk full")
    expect(saved).toHaveBeenCalledTimes(1)
  })
})
