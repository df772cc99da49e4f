import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import { openReader } from "../core/shell/readerTarget"
import { PDF_PAGE_DRAWN_EVENT } from "../reader/pdf/usePdfPageRender"
import {
  scheduleWorkspacePreload,
  WORKSPACE_PRELOAD_DELAY_MS as DELAY,
  WORKSPACE_PRELOAD_LONGEST_HOLD_MS as LONGEST,
} from "./workspacePreload"

const drawn = () => document.body.dispatchEvent(new Event(PDF_PAGE_DRAWN_EVENT, { bubbles: true }))

describe("the workspace code's preload", () => {
  beforeEach(() => void vi.useFakeTimers())
  afterEach(() => void vi.useRealTimers())

  // What happens after start, and how long the preload then still waits.
  it.each([
    ["loads a moment after start", () => {}, DELAY],
    [
      "waits for a PDF opened meanwhile to draw its first page",
      () => (openReader({ filePath: "/a.pdf" }), vi.advanceTimersByTime(1500), drawn()),
      DELAY,
    ],
    [
      "waits no longer than its longest hold for a PDF that never draws",
      () => openReader({ filePath: "/a.pdf" }),
      LONGEST,
    ],
  ])("%s, once", (_, meanwhile, wait) => {
    const load = vi.fn()
    const stop = scheduleWorkspacePreload(load)
    meanwhile()
    expect(load).not.toHaveBeenCalled()
    vi.advanceTimersByTime(wait - 1)
    expect(load).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(load).toHaveBeenCalledTimes(1)
    openReader({ filePath: "/b.pdf" })
    drawn()
    vi.advanceTimersByTime(LONGEST * 2)
    expect(load).toHaveBeenCalledTimes(1)
    stop()
  })
})
