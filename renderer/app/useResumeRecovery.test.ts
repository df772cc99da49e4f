import { cleanup, renderHook } from "@testing-library/react"
import { afterEach, beforeEach, expect, it, vi } from "vitest"
import { installFakeBridge, type FakeBridge } from "../test-support/fakeBridge"
import { RESUME_DELAY_MS, useResumeRecovery } from "./useResumeRecovery"

const resumed = vi.hoisted(() => vi.fn())
vi.mock("../assistant/conversationStore", () => ({ resumeInterruptedTurns: resumed }))

let bridge: FakeBridge
let wake: () => void
let online = true
beforeEach(() => {
  vi.useFakeTimers()
  resumed.mockClear()
  online = true
  vi.spyOn(navigator, "onLine", "get").mockImplementation(() => online)
  bridge = installFakeBridge()
  vi.spyOn(bridge.bridge, "onResumed").mockImplementation((handler) => {
    wake = () => handler("resume")
    return () => {}
  })
})
afterEach(() => {
  cleanup()
  bridge.uninstall()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

it("a wake-up and going online within the delay resume once", () => {
  renderHook(() => useResumeRecovery())
  wake()
  vi.advanceTimersByTime(RESUME_DELAY_MS - 100)
  window.dispatchEvent(new Event("online"))
  vi.advanceTimersByTime(RESUME_DELAY_MS - 1)
  expect(resumed).not.toHaveBeenCalled()
  vi.advanceTimersByTime(1)
  expect(resumed).toHaveBeenCalledTimes(1)
})

it("waking while offline resumes nothing until the window is online", () => {
  const { unmount } = renderHook(() => useResumeRecovery())
  online = false
  wake()
  vi.advanceTimersByTime(2 * RESUME_DELAY_MS)
  expect(resumed).not.toHaveBeenCalled()
  online = true
  window.dispatchEvent(new Event("online"))
  vi.advanceTimersByTime(RESUME_DELAY_MS)
  expect(resumed).toHaveBeenCalledTimes(1)
  unmount()
  window.dispatchEvent(new Event("online"))
  vi.advanceTimersByTime(RESUME_DELAY_MS)
  expect(resumed).toHaveBeenCalledTimes(1)
})
