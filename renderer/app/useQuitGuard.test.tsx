import { cleanup, renderHook, waitFor } from "@testing-library/react"
import { afterEach, describe, expect, it } from "vitest"
import { QUIT_KEY_CODE } from "../core/bridge/bridge"
import { pendingSaves } from "../core/shell/pendingSaves"
import { installFakeBridge, type FakeBridge } from "../test-support/fakeBridge"
import { useQuitGuard } from "./useQuitGuard"

let installed: FakeBridge | undefined

afterEach(() => {
  cleanup()
  installed?.uninstall()
  installed = undefined
})

const pressQuitKey = () => {
  const event = new KeyboardEvent("keydown", { code: QUIT_KEY_CODE, bubbles: true, cancelable: true })
  document.body.dispatchEvent(event)
  return event
}

describe("the shell's quit key", () => {
  it.each([
    ["the shell waits for it: the held save finishes, then the app quits", true],
    ["the shell was not waiting (a key of the user's, or a wait that ran out): nothing happens", false],
  ])("%s", async (_, waiting) => {
    const steps: string[] = []
    installed = installFakeBridge({
      app_set_unsaved_edits: () => null,
      app_take_quit: () => waiting,
      "plugin:process|exit": () => void steps.push("exit"),
    })
    const owner = {}
    pendingSaves.hold(owner, {
      label: "Review notes",
      flush: async () => {
        steps.push("saved")
        pendingSaves.release(owner)
      },
    })
    renderHook(() => useQuitGuard())

    // Taken by the page, so the web view does not hand it back to the shell as a key no one listened for.
    expect(pressQuitKey().defaultPrevented).toBe(true)
    await waitFor(() => expect(installed!.fake.callsOf("app_take_quit")).toHaveLength(1))
    if (waiting) await waitFor(() => expect(steps).toEqual(["saved", "exit"]))
    else {
      await new Promise((done) => setTimeout(done, 50))
      expect(steps).toEqual([])
    }
    pendingSaves.release(owner)
  })
})

describe("while a quit waits for the held saves", () => {
  it("says it is finishing saves, and stops saying so when it asks about one that failed", async () => {
    installed = installFakeBridge({ app_set_unsaved_edits: () => null, app_take_quit: () => true })
    let fail: (reason: Error) => void = () => {}
    const owner = {}
    pendingSaves.hold(owner, { label: "Review notes", flush: () => new Promise((_, reject) => (fail = reject)) })
    const { result } = renderHook(() => useQuitGuard())
    expect(result.current.finishing).toBe(false)

    pressQuitKey()
    await waitFor(() => expect(result.current.finishing).toBe(true))
    expect(result.current.question).toBeNull()
    fail(new Error("engine unreachable"))
    await waitFor(() =>
      expect(result.current.question?.failedSaves).toEqual([{ label: "Review notes", error: "engine unreachable" }]),
    )
    expect(result.current.finishing).toBe(false)
    pendingSaves.release(owner)
  })
})
