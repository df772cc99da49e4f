import { describe, expect, it } from "vitest"
import {
  draggedPanelWidth,
  largestPanelWidth,
  popoverAtPoint,
  tooltipPosition,
  type Box,
  type TooltipSide,
} from "./geometry"

const view = { width: 800, height: 600 }
const tip = { width: 100, height: 24 }
const boxAt = (left: number, top: number, width = 40, height = 28): Box => ({
  left,
  top,
  width,
  height,
  right: left + width,
  bottom: top + height,
})

describe("tooltipPosition", () => {
  it.each<[string, Box, TooltipSide, { side: TooltipSide; left: number; top: number }]>([
    ["sits centred above a button with room", boxAt(380, 300), "top", { side: "top", left: 350, top: 272 }],
    ["flips below a button at the top edge", boxAt(380, 2), "top", { side: "bottom", left: 350, top: 34 }],
    ["flips above a button at the bottom edge", boxAt(380, 570), "bottom", { side: "top", left: 350, top: 542 }],
    [
      "pulls a top tooltip at the right edge 8 px inside",
      boxAt(770, 300, 28),
      "top",
      { side: "top", left: 692, top: 272 },
    ],
    [
      "pulls a tooltip at the left edge 8 px inside",
      boxAt(0, 300, 20),
      "bottom",
      { side: "bottom", left: 8, top: 332 },
    ],
    ["centres a right tooltip vertically", boxAt(100, 300), "right", { side: "right", left: 144, top: 302 }],
    [
      "flips a left tooltip with no room to the right side",
      boxAt(50, 300),
      "left",
      { side: "right", left: 94, top: 302 },
    ],
    [
      "flips a right tooltip at the right edge to the left",
      boxAt(720, 300),
      "right",
      { side: "left", left: 616, top: 302 },
    ],
  ])("%s", (_, box, side, expected) => {
    expect(tooltipPosition(box, tip, side, view)).toEqual(expected)
  })
})

describe("popoverAtPoint", () => {
  it.each([
    ["opens at the point below", { x: 100, y: 100 }, "below", { left: 100, top: 100 }],
    ["is pulled left near the right edge", { x: 700, y: 100 }, "below", { left: 552, top: 100 }],
    ["is pulled up near the bottom edge", { x: 100, y: 590 }, "below", { left: 100, top: 392 }],
    ["above, keeps its bottom 4 px over the point", { x: 100, y: 300 }, "above", { left: 100, bottom: 304 }],
    ["above, never lower than 8 px from the bottom", { x: 100, y: 900 }, "above", { left: 100, bottom: 8 }],
  ] as const)("%s", (_, point, placement, expected) => {
    expect(popoverAtPoint(point, placement, 240, 200, view)).toEqual(expected)
  })
})

describe("side panel widths", () => {
  const right = { min: 260, max: 440, reserve: 280 }
  it.each([
    ["leaves the reserve for the centre", 1000, 240, 440],
    ["shrinks in a narrow window", 800, 240, 280],
    ["never below the minimum", 600, 240, 260],
    ["a parent without width allows the maximum", 0, 0, 440],
  ])("largest width %s", (_, parent, others, expected) => {
    expect(largestPanelWidth(parent, others, right)).toBe(expected)
  })

  it.each([
    ["a right panel grows as the pointer moves left", "right", 440, 380] as const,
    ["a right panel stops at the largest width", "right", 100, 400] as const,
    ["a right panel stops at its minimum", "right", 900, 260] as const,
    ["a left panel grows as the pointer moves right", "left", 560, 380] as const,
  ])("%s", (_, side, x, expected) => {
    expect(draggedPanelWidth(side, { x: 500, width: 320 }, x, 260, 400)).toBe(expected)
  })
})
