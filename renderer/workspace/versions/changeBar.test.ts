import { expect, it } from "vitest"
import { changeBarSquares } from "./changeBar"

it.each([
  [1, 100, { green: 1, red: 4 }],
  [0, 3, { green: 0, red: 5 }],
  [10, 10, { green: 2, red: 3 }],
  [100, 1, { green: 4, red: 1 }],
  [3, 2, { green: 3, red: 2 }],
  [0, 0, null],
])("draws %i added and %i removed lines as %j", (added, removed, squares) =>
  expect(changeBarSquares(added, removed)).toEqual(squares),
)
