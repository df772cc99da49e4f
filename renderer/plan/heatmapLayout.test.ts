import { describe, expect, it } from "vitest"
import { dragOffset, heatmapGeometry, scrollThumb, settleScroll, todayBadgeX } from "./heatmapLayout"

describe("heatmapGeometry", () => {
  it.each([
    [
      "530 px: 10 px columns, 7 px squares, no scrolling",
      "day",
      53,
      530,
      { column: 10, square: 7, gridWidth: 530, maxOffset: 0 },
    ],
    [
      "1200 px: the 18 px most, a 954 px grid",
      "day",
      53,
      1200,
      { column: 18, square: 15, gridWidth: 954, maxOffset: 0 },
    ],
    [
      "150 px: the 4 px least, a 212 px grid that scrolls",
      "day",
      53,
      150,
      { column: 4, square: 6, gridWidth: 212, maxOffset: 62 },
    ],
    [
      "unmeasured: 18 px and nothing to scroll yet",
      "day",
      53,
      null,
      { column: 18, square: 15, gridWidth: 954, maxOffset: 0 },
    ],
    [
      "1 px too narrow is not worth a scroll bar",
      "day",
      53,
      211,
      { column: 4, square: 6, gridWidth: 212, maxOffset: 0 },
    ],
    ["months: 30 px cells in 540 px", "month", 18, 540, { column: 30, square: 18, gridWidth: 540, maxOffset: 0 }],
  ] as const)("%s", (_, unit, columns, width, geometry) =>
    expect(heatmapGeometry(unit, columns, width)).toEqual(geometry),
  )
})

describe("settleScroll", () => {
  it.each([
    ["entering the daily range waits for an overflow", { offset: 0, toEnd: true }, 0, { offset: 0, toEnd: true }],
    ["then goes to today's end once", { offset: 0, toEnd: true }, 62, { offset: 62, toEnd: false }],
    ["a later resize keeps where the user is", { offset: 10, toEnd: false }, 80, { offset: 10, toEnd: false }],
    ["a grown area lowers the offset to its new end", { offset: 62, toEnd: false }, 12, { offset: 12, toEnd: false }],
    ["an area that no longer overflows shows the start", { offset: 62, toEnd: false }, 0, { offset: 0, toEnd: false }],
  ])("%s", (_, scroll, maxOffset, settled) => expect(settleScroll(scroll, maxOffset)).toEqual(settled))
})

describe("todayBadgeX", () => {
  it.each([
    ["4 px right of today's column", { column: 10, offset: 0, areaWidth: 530 }, 600, 28 + 510 + 4],
    ["moving with the grid", { column: 4, offset: 62, areaWidth: 150 }, 300, 28 + 204 - 62 + 4],
    ["left of it where the heat map ends first", { column: 10, offset: 0, areaWidth: 530 }, 570, 28 + 500 - 4 - 40],
    ["nowhere while today is scrolled out", { column: 4, offset: 0, areaWidth: 150 }, 300, null],
  ])("%s", (_, geometry, room, x) => expect(todayBadgeX(50, geometry, 40, room)).toBe(x))
})

describe("the scroll bar's thumb", () => {
  it("is as long as the visible share of the grid and travels the rest of the track", () => {
    expect(scrollThumb(150, 212, 0)).toEqual({ size: (150 * 150) / 212, start: 0 })
    const { size, start } = scrollThumb(150, 212, 62)
    expect(start + size).toBeCloseTo(150)
    expect(scrollThumb(40, 954, 0).size).toBe(20) // Never too small to grab.
  })

  it("moves the grid in proportion when dragged, within its ends", () => {
    const travel = 150 - (150 * 150) / 212
    expect(dragOffset(0, travel / 2, 150, 212)).toBeCloseTo(31)
    expect(dragOffset(31, 1000, 150, 212)).toBe(62)
    expect(dragOffset(31, -1000, 150, 212)).toBe(0)
  })
})
