import { describe, expect, it } from "vitest"
import { pageBox, pagePoint, pageViewport } from "./pageSpace"

// A 900 × 600 window whose root is zoomed; `rectScale` is what getBoundingClientRect multiplies page pixels by.
const windowAt = (zoom: string, rectScale: number) => {
  const layoutWidth = 900 / (Number(zoom) || 1)
  return {
    innerWidth: 900,
    innerHeight: 600,
    document: {
      documentElement: {
        style: { zoom },
        offsetWidth: layoutWidth,
        getBoundingClientRect: () => ({ width: layoutWidth * rectScale }),
      },
    },
  }
}

describe("page space", () => {
  it.each([
    ["no zoom", windowAt("", 1), { width: 900, height: 600 }, { x: 36, y: 350 }],
    ["150 %", windowAt("1.5", 1.5), { width: 600, height: 400 }, { x: 24, y: 233.33 }],
    ["50 %", windowAt("0.5", 0.5), { width: 1800, height: 1200 }, { x: 72, y: 700 }],
  ])("at %s, the window and a pointer are in page pixels", (_, view, size, point) => {
    expect(pageViewport(view)).toEqual(size)
    const converted = pagePoint({ clientX: 36, clientY: 350 }, view)
    expect(converted.x).toBeCloseTo(point.x, 2)
    expect(converted.y).toBeCloseTo(point.y, 2)
  })

  it.each([
    ["boxes in window pixels are scaled", windowAt("1.5", 1.5), { left: 20, top: 40, width: 60, height: 20 }],
    ["boxes already in page pixels are kept", windowAt("1.5", 1), { left: 30, top: 60, width: 90, height: 30 }],
  ])("at 150 %, %s", (_, view, expected) => {
    expect(pageBox({ left: 30, top: 60, width: 90, height: 30 }, view)).toEqual({
      ...expected,
      right: expected.left + expected.width,
      bottom: expected.top + expected.height,
    })
  })
})
