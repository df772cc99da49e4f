import { describe, expect, it } from "vitest"
import { spacedColumnLabels } from "./heatmapLabels"

describe("spacedColumnLabels", () => {
  it.each([
    [
      "a month starting a column after the first keeps its label; the first, partial month gives way",
      ["Dec", "Jan", "", "", "", "Feb"],
      18,
      ["", "Jan", "", "", "", "Feb"],
    ],
    ["the first month keeps its label where the next leaves room", ["Dec", "", "Jan"], 12, ["Dec", "", "Jan"]],
    ["two columns apart at 18 px both fit", ["Dec", "", "Jan"], 18, ["Dec", "", "Jan"]],
    [
      "narrow columns drop a label the next one would cover",
      ["Mar", "", "", "", "Apr", "", "", "", "May", "", "", "", "Jun"],
      4,
      ["", "", "", "", "Apr", "", "", "", "", "", "", "", "Jun"],
    ],
    ["the last label is kept even where it runs past the grid", ["Oct", "", "Nov", "Dec"], 18, ["Oct", "", "", "Dec"]],
    ["no labels at all", ["", ""], 18, ["", ""]],
  ])("%s", (_, texts, column, expected) => expect(spacedColumnLabels(texts, column)).toEqual(expected))
})
