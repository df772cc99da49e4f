import { beforeEach, describe, expect, it, vi } from "vitest"

vi.mock("../bridge/bridge", () => ({ getBridge: () => ({}), TYPED_KEYS_MARKER_CODE: "F23" }))

// What the page gets, in the order it comes: the shell's word that it queued a marker (said ahead of the press),
// the marker, a typed key.
type Step = "said" | "marker" | "key"

async function pageWith() {
  vi.resetModules()
  const { installTypedKeysMarkers, afterTypedKeys, leaveAfterTypedKeys, cancelLeaving, holdTypedKeys } =
    await import("./typedKeys")
  const handlers: Record<string, ((event: unknown) => void)[]> = {}
  const win = {
    addEventListener: (type: string, handler: (event: unknown) => void) => (handlers[type] ??= []).push(handler),
  }
  let said = () => {}
  installTypedKeysMarkers(win as unknown as Window, (_, handler) => (said = handler))
  const fire = (type: string, event: object) => {
    for (const handler of handlers[type] ?? [])
      handler({ isTrusted: true, preventDefault() {}, stopImmediatePropagation() {}, type, ...event })
  }
  const happen = (steps: Step[]) => {
    for (const step of steps)
      if (step === "said") said()
      else fire("keydown", { code: step === "marker" ? "F23" : "KeyA" })
  }
  return { happen, afterTypedKeys, leaveAfterTypedKeys, cancelLeaving, holdTypedKeys }
}

// Whether a jump asked for right after `before` runs before `after` comes (undefined: it waits past it all).
async function jumpRuns(before: Step[], after: Step[]) {
  const { happen, afterTypedKeys } = await pageWith()
  happen(before)
  let ran = false
  const jump = afterTypedKeys().then(() => (ran = true))
  await Promise.resolve()
  if (ran) return "at once"
  for (const step of after) {
    happen([step])
    await Promise.resolve()
    await Promise.resolve()
    if (ran) return `after ${step}`
  }
  void jump
  return "waits"
}

describe("a jump waits for the marker of its click's press", () => {
  beforeEach(() => vi.useRealTimers())

  it("lets go of a marker that never came, so the next click does not wait for it", async () => {
    vi.useFakeTimers()
    const { happen, afterTypedKeys } = await pageWith()
    happen(["said"])
    const waited = afterTypedKeys()
    await vi.advanceTimersByTimeAsync(3000)
    await waited
    happen(["said", "marker"])
    let ran = false
    void afterTypedKeys().then(() => (ran = true))
    await Promise.resolve()
    expect(ran).toBe(true)
  })

  it("waits past the time limit while the keys before the marker still come, one by one on a busy page", async () => {
    vi.useFakeTimers()
    const { happen, afterTypedKeys } = await pageWith()
    happen(["key", "said"])
    let ran = false
    void afterTypedKeys().then(() => (ran = true))
    for (let second = 0; second < 5; second++) {
      await vi.advanceTimersByTimeAsync(1000)
      happen(["key"])
    }
    expect(ran).toBe(false)
    happen(["marker"])
    await Promise.resolve()
    expect(ran).toBe(true)
  })

  it("waits for the marker however long the page took since the last key, as on a stalled page", async () => {
    vi.useFakeTimers()
    const { happen, afterTypedKeys } = await pageWith()
    happen(["key"])
    await vi.advanceTimersByTimeAsync(1500)
    happen(["said"])
    let ran = false
    void afterTypedKeys().then(() => (ran = true))
    await Promise.resolve()
    expect(ran).toBe(false)
    happen(["key", "marker"])
    await Promise.resolve()
    expect(ran).toBe(true)
  })

  it.each<[string, Step[], Step[], string]>([
    // No keys waiting: the marker comes right behind the word, before the press.
    ["no keys before the click", ["said", "marker"], ["key"], "at once"],
    ["a second such click", ["said", "marker", "said", "marker"], ["key"], "at once"],
    // Keys waiting: the press overtakes them, its marker comes behind them.
    ["keys still waiting at the click", ["said", "key"], ["key", "marker", "key"], "after marker"],
    ["a click after one with no keys", ["said", "marker", "key", "said"], ["key", "marker"], "after marker"],
    ["two clicks while keys wait", ["said", "said"], ["key", "marker", "key", "marker"], "after marker"],
    // A click the shell never saw (a driver's) was said nothing.
    ["a click the shell never saw", ["key", "key"], [], "at once"],
    // A marker queued before the page loaded stands for no click said since.
    ["a marker the page heard nothing of", ["marker", "said", "key"], ["key", "marker"], "after marker"],
  ])("%s", async (_, before, after, expected) => {
    expect(await jumpRuns(before, after)).toBe(expected)
  })
})

describe("a click that leaves where the user types", () => {
  it.each([
    ["a later click", ["second"], false],
    ["a switch made otherwise", [], true],
  ])("waiting for the keys typed before it, is dropped for %s", async (_, expected, cancel) => {
    const { happen, leaveAfterTypedKeys, cancelLeaving } = await pageWith()
    const field = document.body.appendChild(document.createElement("textarea"))
    field.focus()
    happen(["key", "said"])
    const left: string[] = []
    leaveAfterTypedKeys(() => left.push("first"))
    leaveAfterTypedKeys(() => left.push("second"))
    if (cancel) cancelLeaving()
    expect(left).toEqual([])
    happen(["marker"])
    await new Promise((done) => setTimeout(done, 0))
    expect(left).toEqual(expected)
    field.remove()
  })
})

describe("keys held for a field that let go", () => {
  it("takes the keys typed before the marker, and leaves those typed into a field to it, but the one pressed", async () => {
    const { holdTypedKeys } = await pageWith()
    const field = document.body.appendChild(document.createElement("input"))
    const pressed = document.body.appendChild(document.createElement("textarea"))
    let landed = () => {}
    const taken: string[] = []
    const done = holdTypedKeys(new Promise<void>((resolve) => (landed = resolve)), (text) => taken.push(text), pressed)
    const type = (target: Element, key: string) =>
      target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }))
    type(document.body, "a")
    type(document.body, "b")
    type(field, "c")
    type(pressed, "d")
    landed()
    await done
    type(document.body, "e")
    expect(taken).toEqual(["abd"])
    field.remove()
    pressed.remove()
  })

  it("keeps holding while keys still come one by one on a busy page, and lets go once they stop", async () => {
    vi.useFakeTimers()
    const { holdTypedKeys } = await pageWith()
    const taken: string[] = []
    const done = holdTypedKeys(new Promise(() => {}), (text) => taken.push(text))
    for (const key of "abcde") {
      await vi.advanceTimersByTimeAsync(1500)
      document.body.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }))
    }
    expect(taken).toEqual([])
    await vi.advanceTimersByTimeAsync(3000)
    await done
    expect(taken).toEqual(["abcde"])
    vi.useRealTimers()
  })
})
