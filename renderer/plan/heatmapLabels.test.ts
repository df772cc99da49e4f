import { describe, expect, it } from "vitest"
import { spacedColumnLabels } from "./heatmapLabels"

describe("spacedColumnLabels", () => {
  it.each([
    [
      "a month starting one column after the first gives way to it",
      ["Dec", "Jan", "", "", "", "Feb"],
      18,
      ["", "Jan", "", "", "", "Feb"],
    ],
    ["two columns apart at 18 px both fit", ["Dec", "", "Jan"], 18, ["Dec", "", "Jan"]],
    [
      "narrow columns drop a label the next one would cover",
      ["Mar", "", "", "", "Apr", "", "", "", "May"],
      4,
      ["Mar", "", "", "", "", "", "", "", "May"],
    ],
    ["the last label is kept even where it runs past the grid", ["", "Nov", "Dec"], 18, ["", "", "Dec"]],
    ["no labels at all", ["", ""], 18, ["", ""]],
  ])("%s", (_, texts, column, expected) => expect(spacedColumnLabels(texts, column)).toEqual(expected))
})
