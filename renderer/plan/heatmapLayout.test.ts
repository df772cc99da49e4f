import { describe, expect, it } from "vitest"
import { dragOffset, heatmapGeometry, scrolledTo, scrollThumb, settleScroll, todayBadgeX } from "./heatmapLayout"

describe("heatmapGeometry", () => {
  it.each([
    [
      "530 px: 10 px columns, 7 px squares, no scrolling",
      "day",
      530,
      0,
      { column: 10, square: 7, gridWidth: 530, contentWidth: 530, maxOffset: 0 },
    ],
    [
      "1200 px: the 18 px most, a 954 px grid",
      "day",
      1200,
      0,
      { column: 18, square: 15, gridWidth: 954, contentWidth: 954, maxOffset: 0 },
    ],
    [
      "150 px: the 9 px least, a 477 px grid that scrolls",
      "day",
      150,
      0,
      { column: 9, square: 6, gridWidth: 477, contentWidth: 477, maxOffset: 327 },
    ],
    [
      "unmeasured: 18 px and nothing to scroll yet",
      "day",
      null,
      0,
      { column: 18, square: 15, gridWidth: 954, contentWidth: 954, maxOffset: 0 },
    ],
    [
      "1 px too narrow is not worth a scroll bar",
      "day",
      476,
      0,
      { column: 9, square: 6, gridWidth: 477, contentWidth: 477, maxOffset: 0 },
    ],
    [
      "a badge longer than the weeks ahead narrows the columns",
      "day",
      954,
      40,
      { column: 17, square: 14, gridWidth: 901, contentWidth: 907, maxOffset: 0 },
    ],
    [
      "at the least, the grid's end pads for the badge",
      "day",
      300,
      40,
      { column: 9, square: 6, gridWidth: 477, contentWidth: 499, maxOffset: 199 },
    ],
    [
      "months: 30 px cells in 540 px",
      "month",
      540,
      40,
      { column: 30, square: 18, gridWidth: 540, contentWidth: 540, maxOffset: 0 },
    ],
  ] as const)("%s", (_, unit, width, tail, geometry) =>
    expect(heatmapGeometry(unit, unit === "day" ? 53 : 18, width, tail)).toEqual(geometry),
  )
})

describe("settleScroll", () => {
  it.each([
    ["entering the daily range waits for an overflow", { offset: 0, toEnd: true }, 0, { offset: 0, toEnd: true }],
    ["then goes to today's end", { offset: 0, toEnd: true }, 62, { offset: 62, toEnd: true }],
    ["and keeps to it as the area narrows", { offset: 62, toEnd: true }, 90, { offset: 90, toEnd: true }],
    ["a later resize keeps where the user is", { offset: 10, toEnd: false }, 80, { offset: 10, toEnd: false }],
    ["a grown area lowers the offset to its new end", { offset: 62, toEnd: false }, 12, { offset: 12, toEnd: false }],
    ["an area that no longer overflows shows the start", { offset: 62, toEnd: false }, 0, { offset: 0, toEnd: false }],
  ])("%s", (_, scroll, maxOffset, settled) => expect(settleScroll(scroll, maxOffset)).toEqual(settled))
})

describe("scrolledTo", () => {
  it.each([
    ["back from the end lets the view stay where it is", 30, 62, { offset: 30, toEnd: false }],
    ["past the end keeps the view at today's end", 80, 62, { offset: 62, toEnd: true }],
    ["before the start shows the start", -5, 62, { offset: 0, toEnd: false }],
  ])("%s", (_, to, maxOffset, scroll) => expect(scrolledTo(to, maxOffset)).toEqual(scroll))
})

describe("todayBadgeX", () => {
  it.each([
    ["4 px right of today's column", { column: 10, offset: 0, areaWidth: 530 }, 600, 28 + 510 + 4],
    ["moving with the grid", { column: 9, offset: 199, areaWidth: 300 }, 340, 28 + 459 - 199 + 4],
    ["nowhere while the heat map ends before it does", { column: 10, offset: 0, areaWidth: 530 }, 570, null],
    ["nowhere while today is scrolled out", { column: 9, offset: 0, areaWidth: 300 }, 340, null],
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
