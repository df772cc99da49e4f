import { expect, it } from "vitest"
import { placeOf, scrollToPlace } from "./pdfPlace"

const pages = (...tops: number[]) => tops.map((top) => ({ top, height: 100 }))

it.each([
  ["the first page at the top", pages(0, 110, 220), { page: 1, offset: 0, left: 7 }],
  ["a quarter into page 2", pages(-135, -25, 85), { page: 2, offset: 0.25, left: 7 }],
  ["the gap above page 3", pages(-215, -105, 5), { page: 3, offset: -0.05, left: 7 }],
  ["past every page", pages(-400, -290), { page: 2, offset: 2.9, left: 7 }],
])("the place of %s", (_, boxes, place) => expect(placeOf(boxes, 7)).toEqual(place))

it("scrolls back to the place at another zoom, and to the last page of a shorter build", () => {
  const zoomed = [0, 220, 440].map((top) => ({ top, height: 200 }))
  expect(scrollToPlace(zoomed, { page: 2, offset: 0.25, left: 0 })).toBe(270)
  expect(scrollToPlace(pages(0, 110), { page: 5, offset: 0.5, left: 0 })).toBe(160)
  expect(scrollToPlace([], { page: 1, offset: 0, left: 0 })).toBeNull()
  expect(placeOf([], 0)).toBeNull()
})
