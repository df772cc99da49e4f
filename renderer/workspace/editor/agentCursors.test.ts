import { describe, expect, it } from "vitest"
import {
  cursorGone,
  cursorOpacity,
  inkFor,
  pulseCursor,
  stepCursor,
  type AgentCursor,
  type Pulse,
} from "./agentCursors"

const at = (x: number): { x: number; y: number } => ({ x, y: 0 })
const pulse = (id: string, x: number, now: number): Pulse => ({
  id,
  label: id,
  point: at(x),
  anchor: null,
  now,
  random: () => 0,
})

describe("pulseCursor", () => {
  it("drops the cursor idle the longest when a ninth agent appears", () => {
    let cursors: AgentCursor[] = []
    for (let i = 0; i < 8; i++) cursors = pulseCursor(cursors, pulse(`a${i}`, i, 100 + i))
    cursors = pulseCursor(cursors, pulse("a0", 50, 200)) // a0 works again, so a1 is now the idlest.
    cursors = pulseCursor(cursors, pulse("new", 9, 300))
    expect(cursors.map((c) => c.id)).toEqual(["a0", "a2", "a3", "a4", "a5", "a6", "a7", "new"])
  })

  it("flies an active cursor to its new place, and lets one that faded reappear there", () => {
    const [cursor] = pulseCursor([], pulse("a", 0, 0))
    const [flying] = pulseCursor([cursor], pulse("a", 100, 6000))
    expect(flying.current).toEqual(at(0))
    expect(flying.target).toEqual(at(100))
    const [reappeared] = pulseCursor([cursor], pulse("a", 100, 6301))
    expect(reappeared.current).toEqual(at(100))
    expect(reappeared.appearedAt).toBe(6301)
  })
})

it.each([
  ["fades in over its first 180 ms", 90, 0.875],
  ["is fully shown while active", 3000, 1],
  ["starts fading after 5 s idle", 5650, 0.125],
  ["is gone 1.3 s later", 6300, 0],
])("a cursor %s", (_, now, opacity) => {
  const [cursor] = pulseCursor([], pulse("a", 0, 0))
  expect(cursorOpacity(cursor, now)).toBeCloseTo(opacity, 3)
})

it("keeps a cursor while it fades in and drops it once it has faded out", () => {
  const [cursor] = pulseCursor([], pulse("a", 0, 1000))
  expect(cursorGone(cursor, 999)).toBe(false) // A frame stamped just before the pulse.
  expect(cursorGone(cursor, 1001)).toBe(false)
  expect(cursorGone(cursor, 7300)).toBe(true)
})

it("approaches its target exponentially, or jumps there when motion is reduced", () => {
  const cursor = { ...pulseCursor([], pulse("a", 0, 0))[0], target: at(100) }
  expect(stepCursor(cursor, 0.05, false).current.x).toBeCloseTo(100 - 100 * Math.exp(-0.45), 6)
  expect(stepCursor(cursor, 1, false).current.x).toBeCloseTo(100 - 100 * Math.exp(-0.45), 6) // dt capped
  expect(stepCursor(cursor, 0.05, true).current).toEqual(at(100))
})

it.each([
  ["#ffd76e", "#17202a"],
  ["#6496ff", "#ffffff"],
  ["#5acdd2", "#17202a"],
])("the label on %s is written in %s", (colour, ink) => expect(inkFor(colour)).toBe(ink))
