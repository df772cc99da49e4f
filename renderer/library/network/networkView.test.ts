import { describe, expect, it } from "vitest"
import type { CitationGraphNode } from "./citationGraph"
import {
  graphPoint,
  hitTestNode,
  movePress,
  selectionAfterRelease,
  zoomAt,
  type NetworkPress,
  type NetworkTransform,
} from "./networkView"

const node = (id: string, x: number, y: number, kind: "paper" | "cited" = "paper"): CitationGraphNode => ({
  id,
  label: id,
  kind,
  degree: 1,
  venueType: "unknown",
  citedByCount: 0,
  x,
  y,
})

describe("hitTestNode", () => {
  const below = node("below", 0, 0)
  const above = node("above", 6, 0)
  const small = node("small", 0, 30, "cited") // Cited by one paper: radius 6.6.
  const nodes = [below, above, small]

  it.each([
    ["the topmost of overlapping nodes", { x: 3, y: 0 }, above],
    ["a paper within its radius and the slop", { x: -11, y: 0 }, below],
    ["nothing just past the slop", { x: -11.01, y: 0 }, null],
    ["a cited work by its own radius", { x: 0, y: 39.5 }, small],
    ["nothing past a cited work's reach", { x: 0, y: 39.7 }, null],
  ])("finds %s", (_, point, expected) => expect(hitTestNode(nodes, point)).toBe(expected))

  it("tests graph points, so a panned and zoomed view still hits", () => {
    const transform = { x: 100, y: 50, k: 2 }
    const point = graphPoint(transform, { left: 10, top: 20 }, 10 + 100 + 12, 20 + 50)
    expect(point).toEqual({ x: 6, y: 0 })
    expect(hitTestNode(nodes, point)).toBe(above)
  })
})

describe("zoomAt", () => {
  const rect = { left: 10, top: 20 }

  it("zooms by exp(-deltaY × 0.002) around the pointer", () => {
    const before: NetworkTransform = { x: 30, y: -40, k: 1.5 }
    const after = zoomAt(before, rect, 210, 120, 100)
    expect(after.k).toBeCloseTo(1.5 * Math.exp(-0.2))
    expect(graphPoint(after, rect, 210, 120).x).toBeCloseTo(graphPoint(before, rect, 210, 120).x)
    expect(graphPoint(after, rect, 210, 120).y).toBeCloseTo(graphPoint(before, rect, 210, 120).y)
  })

  it.each([
    ["out past the minimum", { x: 0, y: 0, k: 0.3 }, 100, 0.3],
    ["in past the maximum", { x: 0, y: 0, k: 3.9 }, -500, 4],
  ])("stops zooming %s", (_, before, deltaY, k) => {
    const after = zoomAt(before, rect, 60, 70, deltaY)
    expect(after.k).toBe(k)
    if (before.k === k) {
      expect(after.x).toBeCloseTo(before.x)
      expect(after.y).toBeCloseTo(before.y)
    }
  })
})

describe("press, move and release", () => {
  const target = node("p", 0, 0)
  const press = (node: CitationGraphNode | null): NetworkPress => ({
    node,
    clientX: 100,
    clientY: 100,
    transform: { x: 5, y: 5, k: 2 },
    dragging: false,
  })

  it("selects a node after a small move, which still pans the view", () => {
    const moved = movePress(press(target), 101, 101)
    expect(moved.transform).toEqual({ x: 6, y: 6, k: 2 })
    expect(selectionAfterRelease(moved.press, null)).toBe(target)
  })

  it("pans without selecting once the move passes the threshold, even on the way back", () => {
    const far = movePress(press(target), 104, 100)
    expect(far.transform).toEqual({ x: 9, y: 5, k: 2 })
    const back = movePress(far.press, 100, 100)
    expect(back.transform).toEqual({ x: 5, y: 5, k: 2 })
    expect(selectionAfterRelease(back.press, null)).toBe(null)
    expect(selectionAfterRelease(back.press, target)).toBe(target)
  })

  it("clears the selection on a click of the selected node or of empty space", () => {
    const other = node("q", 50, 50)
    expect(selectionAfterRelease(press(target), target)).toBe(null)
    expect(selectionAfterRelease(press(null), target)).toBe(null)
    expect(selectionAfterRelease(press(other), target)).toBe(other)
  })
})
