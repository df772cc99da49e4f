import { beforeEach, describe, expect, it, vi } from "vitest"

vi.mock("../bridge/bridge", () => ({ getBridge: () => ({}), TYPED_KEYS_MARKER_CODE: "F23" }))

// The page's events as the web view hands them over, in the order they come: a press, its marker, a typed key.
type Step = "press" | "marker" | "key"

async function pageWith() {
  vi.resetModules()
  const { installTypedKeysMarkers, afterTypedKeys, leaveAfterTypedKeys, cancelLeaving, holdTypedKeys } =
    await import("./typedKeys")
  const handlers: Record<string, ((event: unknown) => void)[]> = {}
  const win = {
    addEventListener: (type: string, handler: (event: unknown) => void) => (handlers[type] ??= []).push(handler),
  }
  installTypedKeysMarkers(win as unknown as Window)
  const fire = (type: string, event: object) => {
    for (const handler of handlers[type] ?? [])
      handler({ isTrusted: true, preventDefault() {}, stopImmediatePropagation() {}, type, ...event })
  }
  const happen = (steps: Step[]) => {
    for (const step of steps)
      if (step === "press") fire("mousedown", { button: 0 })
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

  it("lets go of markers that never came, so the next click does not wait for them", async () => {
    vi.useFakeTimers()
    const { happen, afterTypedKeys } = await pageWith()
    happen(["press", "press"])
    const waited = afterTypedKeys()
    await vi.advanceTimersByTimeAsync(3000)
    await waited
    happen(["marker", "press"])
    let ran = false
    void afterTypedKeys().then(() => (ran = true))
    await Promise.resolve()
    expect(ran).toBe(true)
  })

  it("waits past the time limit while the keys before the marker still come, one by one on a busy page", async () => {
    vi.useFakeTimers()
    const { happen, afterTypedKeys } = await pageWith()
    happen(["key", "press"])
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

  it("does not wait after keys handled long before the click, as a driver's click after its typing", async () => {
    vi.useFakeTimers()
    const { happen, afterTypedKeys } = await pageWith()
    happen(["press", "marker", "key"])
    await vi.advanceTimersByTimeAsync(1500)
    happen(["press"])
    let ran = false
    void afterTypedKeys().then(() => (ran = true))
    await Promise.resolve()
    expect(ran).toBe(true)
  })

  it.each<[string, Step[], Step[], string]>([
    // No keys waiting: the marker comes before its press.
    ["no keys before the click", ["marker", "press"], ["key"], "at once"],
    ["a second such click", ["marker", "press", "marker", "press"], ["key"], "at once"],
    // Keys waiting: the press overtakes them, its marker comes behind them.
    ["keys still waiting at the click", ["press", "key"], ["key", "marker", "key"], "after marker"],
    ["a click after one with no keys", ["marker", "press", "key", "press"], ["key", "marker"], "after marker"],
    // A press the page never saw left its marker: a key typed since shows it is no early marker of this press.
    ["a marker of a press never seen", ["marker", "key", "press"], ["key", "marker"], "after marker"],
    ["a click with no press at all", ["marker", "press", "key"], [], "at once"],
    // No key since the last marker: nothing typed can be waiting, whether or not this press brings a marker.
    ["a click with no key since the last marker", ["press", "marker", "press"], ["marker"], "at once"],
    ["a click after presses that brought no marker", ["press", "press", "key"], ["key", "marker"], "after marker"],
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
    happen(["key", "press"])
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
})
