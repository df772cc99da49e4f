import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import { inputSettled } from "./inputSettled"

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe("inputSettled", () => {
  it("waits for keys still arriving, and no longer than its limit for a typist who keeps going", async () => {
    const target = new EventTarget()
    let done = false
    void inputSettled(target, 100, 1000).then(() => (done = true))
    for (let key = 0; key < 5; ++key) {
      await vi.advanceTimersByTimeAsync(60)
      target.dispatchEvent(new Event("keydown"))
    }
    await vi.advanceTimersByTimeAsync(99)
    expect(done).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    expect(done).toBe(true)

    let held = false
    void inputSettled(target, 100, 1000).then(() => (held = true))
    for (let key = 0; key < 20 && !held; ++key) {
      await vi.advanceTimersByTimeAsync(50)
      target.dispatchEvent(new Event("input"))
    }
    expect(held).toBe(true)
    expect(vi.getTimerCount()).toBe(0)
  })
})
