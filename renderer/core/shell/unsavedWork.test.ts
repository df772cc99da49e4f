import { describe, expect, it, vi } from "vitest"
import { createUnsavedWorkRegistry } from "./unsavedWork"

describe("the unsaved work of the open workspaces", () => {
  it("lists what each workspace published until it withdraws it or has no files left", () => {
    const registry = createUnsavedWorkRegistry()
    const changed = vi.fn()
    registry.subscribe(changed)
    const [a, b] = [{}, {}]
    const saveAll = async () => {}
    registry.publish(a, { project: "Thesis", files: ["main.tex"], saveAll })
    registry.publish(b, { project: "Notes", files: ["a.md"], saveAll })
    expect(registry.get().map((work) => work.project)).toEqual(["Thesis", "Notes"])
    registry.publish(a, { project: "Thesis", files: [], saveAll })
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
      { project: "A", files: ["x.tex"], saveAll: async () => Promise.reject(new Error("disk full")) },
    )
    registry.publish({}, { project: "B", files: ["y.tex"], saveAll: saved })
    await expect(registry.saveAll()).rejects.toThrow("disk full")
    expect(saved).toHaveBeenCalledTimes(1)
  })
})
