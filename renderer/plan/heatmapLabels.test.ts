import { describe, expect, it } from "vitest"
import { spacedColumnLabels } from "./heatmapLabels"

describe("spacedColumnLabels", () => {
  it.each([
    [
      "the first column keeps its month; one starting a column later gives way to it",
      ["Dec", "Jan", "", "", "", "Feb"],
      18,
      ["Dec", "", "", "", "", "Feb"],
    ],
    ["two columns apart at 18 px both fit", ["Dec", "", "Jan"], 18, ["Dec", "", "Jan"]],
    [
      "narrow columns drop a label the next one would cover",
      ["Mar", "", "", "", "Apr", "", "", "", "May", "", "", "", "Jun"],
      4,
      ["Mar", "", "", "", "", "", "", "", "", "", "", "", "Jun"],
    ],
    ["the last label is kept even where it runs past the grid", ["Oct", "", "Nov", "Dec"], 18, ["Oct", "", "", "Dec"]],
    ["no labels at all", ["", ""], 18, ["", ""]],
  ])("%s", (_, texts, column, expected) => expect(spacedColumnLabels(texts, column)).toEqual(expected))
})
