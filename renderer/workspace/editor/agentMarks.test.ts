import { expect, it } from "vitest"
import { agentEditMarkerAt, agentEditMarkRanges, focusLineRange, type AgentEditState } from "./agentMarks"

const edit = (fields: Partial<AgentEditState>): AgentEditState => ({
  relPath: "a.tex",
  phase: "editing",
  message: "",
  ...fields,
})

it.each([
  [
    "hunks clamped to the document, empty ones dropped",
    {
      hunks: [
        { from: 2, to: 4 },
        { from: 5, to: 5 },
        { from: 8, to: 50 },
      ],
    },
    [
      { from: 2, to: 4 },
      { from: 8, to: 10 },
    ],
  ],
  ["one range from `from` to `to` without hunks", { from: 3, to: 6 }, [{ from: 3, to: 6 }]],
  ["a lone `to` names an empty range", { to: 6 }, []],
  ["nothing without a place", {}, []],
])("edit marks: %s", (_, fields, expected) => expect(agentEditMarkRanges(edit(fields), 10)).toEqual(expected))

it.each([
  ["after the last hunk", { hunks: [{ from: 1, to: 2 }, { from: 4, to: 6 }] }, 6],
  ["at an insertion's place, an empty last hunk", { hunks: [{ from: 1, to: 2 }, { from: 5, to: 5 }] }, 5],
  ["at a lone `to`, clamped", { to: 60 }, 10],
  ["nowhere without a place", {}, null],
])("the Editing marker stands %s", (_, fields, expected) => expect(agentEditMarkerAt(edit(fields), 10)).toBe(expected))

it.each([
  ["lines past the end highlight the last line only", { fromLine: 40, toLine: 45 }, { from: 20, to: 20 }],
  ["a lone toLine is one line", { toLine: 3 }, { from: 3, to: 3 }],
  ["no line, no highlight", {}, null],
])("focus lines: %s", (_, focus, expected) => expect(focusLineRange(focus, 20)).toEqual(expected))

it("caps a long focus at 80 lines", () =>
  expect(focusLineRange({ fromLine: 10, toLine: 500 }, 1000)).toEqual({ from: 10, to: 89 }))
