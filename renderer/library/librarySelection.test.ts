import { expect, it } from "vitest"
import {
  arrowTarget,
  selectExactly,
  selectForContextMenu,
  selectPaper,
  NO_SELECTION,
  type LibrarySelection,
  type SelectFlags,
} from "./librarySelection"

const ROWS = ["r1", "r2", "r3", "r4", "r5", "r6"]
type Click = [id: string, flags?: SelectFlags]
const clicks = (steps: Click[], shown = ROWS, from: LibrarySelection = NO_SELECTION) =>
  steps.reduce((selection, [id, flags = {}]) => selectPaper(selection, id, flags, shown), from)

it.each<[string, Click[], string[], string | null]>([
  ["a plain click selects one row", [["r2"], ["r4"]], ["r4"], "r4"],
  [
    "shift-click spans from the anchor in shown order",
    [["r2"], ["r5", { shift: true }]],
    ["r2", "r3", "r4", "r5"],
    "r2",
  ],
  [
    "a second shift-click spans again from the same anchor",
    [["r2"], ["r5", { shift: true }], ["r1", { shift: true }]],
    ["r1", "r2"],
    "r2",
  ],
  ["toggle appends and moves the anchor", [["r2"], ["r4", { toggle: true }]], ["r2", "r4"], "r4"],
  [
    "toggle removes a selected row and anchors on it",
    [["r2"], ["r4", { toggle: true }], ["r2", { toggle: true }]],
    ["r4"],
    "r2",
  ],
  [
    "shift after a toggle spans from the toggled row",
    [["r1"], ["r3", { toggle: true }], ["r5", { shift: true }]],
    ["r3", "r4", "r5"],
    "r3",
  ],
  ["shift without an anchor is a plain click", [["r3", { shift: true }]], ["r3"], "r3"],
])("%s", (_, steps, ids, anchor) => {
  const selection = clicks(steps)
  expect(selection.ids).toEqual(ids)
  expect(selection.anchor).toBe(anchor)
})

it("a shift-click whose anchor is no longer shown selects just the clicked row", () => {
  const selection = clicks([["r5", { shift: true }]], ["r3", "r4", "r5"], selectExactly(["r1"]))
  expect(selection).toEqual({ ids: ["r5"], anchor: "r5" })
})

it("a right click outside the selection selects only that row; inside it keeps the selection", () => {
  const three = selectExactly(["r1", "r2", "r3"])
  expect(selectForContextMenu(three, "r5")).toEqual({ ids: ["r5"], anchor: "r5" })
  expect(selectForContextMenu(three, "r2")).toBe(three)
  expect(selectExactly([])).toEqual(NO_SELECTION)
})

it.each<[string, string[], string[], "ArrowUp" | "ArrowDown", string | null]>([
  ["nothing selected: ArrowUp selects the first row", [], ROWS, "ArrowUp", "r1"],
  ["down moves to the next row", ["r2"], ROWS, "ArrowDown", "r3"],
  ["down on the last row stays", ["r6"], ROWS, "ArrowDown", "r6"],
  ["up on the first row stays", ["r1"], ROWS, "ArrowUp", "r1"],
  ["moves from the last selected row that is shown", ["r2", "r4", "hidden"], ROWS, "ArrowUp", "r3"],
  ["no selected row shown: the first row", ["hidden"], ROWS, "ArrowDown", "r1"],
  ["no rows: nothing", ["r1"], [], "ArrowDown", null],
])("arrow keys: %s", (_, selected, shown, key, expected) => expect(arrowTarget(selected, shown, key)).toBe(expected))
