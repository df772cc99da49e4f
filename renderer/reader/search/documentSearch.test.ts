import { expect, it } from "vitest"
import { groupMatchesByPage, stepMatchIndex } from "./documentSearch"

it("steps through three matches with wrap-around both ways", () => {
  const visited: number[] = []
  let index = 0
  for (let i = 0; i < 3; i++) visited.push((index = stepMatchIndex(index, 1, 3)))
  expect(visited).toEqual([1, 2, 0])
  expect(stepMatchIndex(0, -1, 3)).toBe(2)
  expect(stepMatchIndex(-1, 1, 0)).toBe(-1)
})

it("gathers all rectangles of a page's matches", () => {
  const rect = (l: number) => ({ l, t: 0, r: l + 1, b: 1, coord_origin: "TOPLEFT" as const })
  const byPage = groupMatchesByPage([
    { page: 2, rects: [rect(1)] },
    { page: 2, rects: [rect(2), rect(3)] },
    { page: 5, rects: [rect(4)] },
  ])
  expect([...byPage].map(([page, rects]) => [page, rects.map((r) => r.l)])).toEqual([
    [2, [1, 2, 3]],
    [5, [4]],
  ])
})
