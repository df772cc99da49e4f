import { describe, expect, it, vi } from "vitest"
import { pendingSaves } from "../../core/shell/pendingSaves"
import { createNoteSave } from "./noteSave"

function controlledSave() {
  const calls: { text: string; resolve: () => void; reject: (failure: unknown) => void }[] = []
  const save = vi.fn((text: string) => new Promise<void>((resolve, reject) => calls.push({ text, resolve, reject })))
  return { save, calls }
}

const held = () => pendingSaves.get().map((save) => save.label)

describe("createNoteSave", () => {
  it("holds a typed note until the text typed last is saved, and keeps it held when the save fails", async () => {
    const { save, calls } = controlledSave()
    const note = createNoteSave("", "Note on page 3", () => save)
    note.type(" Counted")
    note.type(" Counted twice ")
    expect(held()).toEqual(["Note on page 3"])

    const quitting = note.flush()
    expect(save.mock.calls).toEqual([["Counted twice"]])
    calls[0].reject(new Error("annotation not found"))
    await expect(quitting).rejects.toThrow("annotation not found")
    expect(held()).toEqual(["Note on page 3"])

    // Typed again while the retry is on its way: the newer text follows it.
    const retry = note.flush()
    note.type("Counted three times")
    const newest = note.flush()
    calls[1].resolve()
    await retry
    expect(held()).toEqual(["Note on page 3"])
    await Promise.resolve()
    await Promise.resolve()
    expect(save.mock.calls.at(-1)).toEqual(["Counted three times"])
    calls[2].resolve()
    await newest
    expect(held()).toEqual([])
  })

  it("saves nothing when the note is back to what it was, and closing saves what is held", async () => {
    const { save, calls } = controlledSave()
    const unchanged = createNoteSave("Kept", "Note on page 1", () => save)
    unchanged.type("Kept ")
    await unchanged.flush()
    expect(save).not.toHaveBeenCalled()
    expect(held()).toEqual([])

    const closed = createNoteSave("", "Note on page 2", () => save)
    closed.type("Left mid-sentence")
    closed.close()
    closed.close()
    expect(save.mock.calls).toEqual([["Left mid-sentence"]])
    calls[0].resolve()
    await closed.flush()
    expect(held()).toEqual([])

    // Keys that landed after the field let go, while its first save was on its way: the close that follows saves them.
    const late = createNoteSave("", "Note on page 5", () => save)
    late.type("Counted at")
    late.close()
    late.type("Counted at dawn.")
    late.close()
    calls[1].resolve()
    await vi.waitFor(() => expect(save.mock.calls.at(-1)).toEqual(["Counted at dawn."]))
    calls[2].resolve()
    await vi.waitFor(() => expect(held()).toEqual([]))
  })

  it("saves a note typed back to what it was before a save in between, as quitting makes one", async () => {
    const { save, calls } = controlledSave()
    const note = createNoteSave("Kept", "Note on page 4", () => save)
    note.type("Changed")
    const quitting = note.flush()
    calls[0].resolve()
    await quitting
    note.type("Kept")
    const leaving = note.flush()
    expect(save.mock.calls).toEqual([["Changed"], ["Kept"]])
    calls[1].resolve()
    await leaving
    expect(held()).toEqual([])
  })
})
