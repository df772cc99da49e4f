import { expect, it } from "vitest"
import { resizedRailWidth, thumbnailWidth } from "./thumbnailRail"

it.each([
  ["300 px right from 132 stops at 320", 132, 300, 320, 302],
  ["a small drag moves the edge with the pointer", 132, 20, 152, 134],
  ["far left stops at 96", 132, -200, 96, 78],
])("resizing: %s", (_, start, dx, width, thumb) => {
  expect(resizedRailWidth(start, 500, 500 + dx)).toBe(width)
  expect(thumbnailWidth(width)).toBe(thumb)
})
