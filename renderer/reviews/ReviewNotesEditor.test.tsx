import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import { pendingSaves } from "../core/shell/pendingSaves"
import { NOTES_SAVE_DELAY_MS, ReviewNotesEditor } from "./ReviewNotesEditor"

beforeEach(() => {
  vi.useFakeTimers()
})
afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)))
const field = () => screen.getByLabelText("Review notes") as HTMLTextAreaElement
const type = (text: string) => fireEvent.change(field(), { target: { value: text } })

/// A save whose outcome the test decides.
function controlledSave() {
  const pending: { text: string; resolve: () => void; reject: (failure: unknown) => void }[] = []
  const onSave = vi.fn(
    (text: string) => new Promise<void>((resolve, reject) => pending.push({ text, resolve, reject })),
  )
  return { onSave, pending }
}

describe("ReviewNotesEditor", () => {
  it("saves once after the pause, and not again on leaving the field", async () => {
    const onSave = vi.fn(async () => {})
    render(<ReviewNotesEditor value="" onSave={onSave} />)
    type("a")
    await wait(NOTES_SAVE_DELAY_MS - 100)
    type("ab")
    await wait(NOTES_SAVE_DELAY_MS - 1)
    expect(onSave).not.toHaveBeenCalled()
    await wait(1)
    expect(onSave.mock.calls).toEqual([["ab"]])
    fireEvent.blur(field())
    await wait(NOTES_SAVE_DELAY_MS)
    expect(onSave).toHaveBeenCalledTimes(1)
  })

  it("saves unsaved notes on unmount with the latest onSave, and saves on leaving the field at once", async () => {
    const first = vi.fn(async () => {})
    const latest = vi.fn(async () => {})
    const view = render(<ReviewNotesEditor value="start" onSave={first} />)
    type("start, edited")
    fireEvent.blur(field())
    expect(first.mock.calls).toEqual([["start, edited"]])
    type("start, edited again")
    view.rerender(<ReviewNotesEditor value="ignored" onSave={latest} />)
    expect(field().value).toBe("start, edited again")
    view.unmount()
    expect(latest.mock.calls).toEqual([["start, edited again"]])
    await wait(NOTES_SAVE_DELAY_MS)
    expect(first).toHaveBeenCalledTimes(1)
  })

  it("counts text as saved only when its save resolves, and keeps it unsaved with the failure shown", async () => {
    const { onSave, pending } = controlledSave()
    const view = render(<ReviewNotesEditor value="" onSave={onSave} />)
    type("draft")
    await wait(NOTES_SAVE_DELAY_MS)
    expect(screen.getByText("Saving…")).toBeTruthy()
    await act(async () => pending[0].reject(new Error("disk full")))
    expect(screen.getByRole("alert").textContent).toContain("Notes not saved: disk full")
    expect(field().value).toBe("draft")
    // Leaving the field tries again; switching reviews would too.
    fireEvent.blur(field())
    expect(onSave.mock.calls.map(([text]) => text)).toEqual(["draft", "draft"])
    await act(async () => pending[1].resolve())
    expect(screen.queryByRole("alert")).toBeNull()
    view.unmount()
    expect(onSave).toHaveBeenCalledTimes(2)
  })

  it("does not call older text saved when newer text was typed while it was saving", async () => {
    const { onSave, pending } = controlledSave()
    const view = render(<ReviewNotesEditor value="" onSave={onSave} />)
    type("one")
    fireEvent.blur(field())
    type("one two")
    await act(async () => pending[0].resolve())
    expect(screen.getByText("Unsaved changes")).toBeTruthy()
    view.unmount()
    expect(onSave.mock.calls.map(([text]) => text)).toEqual(["one", "one two"])
    await act(async () => pending[1].resolve())
    expect(pendingSaves.get()).toEqual([])
  })

  it("holds typed text among the pending saves until its save resolves, so quitting can finish it at once", async () => {
    const { onSave, pending } = controlledSave()
    const view = render(<ReviewNotesEditor value="" onSave={onSave} label="Notes of the review “Sparse”" />)
    type("A sentence typed just before quitting.")
    expect(pendingSaves.get().map((save) => save.label)).toEqual(["Notes of the review “Sparse”"])

    // Quitting 400 ms in: the pause has not ended, the save goes now, and a second flush waits for the same one.
    await wait(400)
    const first = pendingSaves.flushAll()
    const second = pendingSaves.flushAll()
    await act(async () => {})
    expect(onSave.mock.calls).toEqual([["A sentence typed just before quitting."]])
    await act(async () => pending[0].reject(new Error("engine stopped")))
    expect(await first).toEqual([{ label: "Notes of the review “Sparse”", error: "engine stopped" }])
    expect(await second).toHaveLength(1)
    expect(pendingSaves.get()).toHaveLength(1)

    // Closed before the retry came back: it is still held until the engine has it.
    view.unmount()
    expect(onSave).toHaveBeenCalledTimes(2)
    expect(pendingSaves.get()).toHaveLength(1)
    await act(async () => pending[1].resolve())
    expect(pendingSaves.get()).toEqual([])
  })

  it("starts unsaved when the notes it opens with were refused before", async () => {
    const onSave = vi.fn(async () => {})
    render(<ReviewNotesEditor value="kept" initialError="disk full" onSave={onSave} />)
    expect(screen.getByRole("alert").textContent).toContain("disk full")
    fireEvent.click(screen.getByText("Try again"))
    expect(onSave.mock.calls).toEqual([["kept"]])
    await act(async () => {})
    expect(screen.queryByRole("alert")).toBeNull()
  })
})
