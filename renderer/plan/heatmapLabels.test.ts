import { describe, expect, it } from "vitest"
import { labelsInView, spacedColumnLabels } from "./heatmapLabels"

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

describe("labelsInView", () => {
  it.each([
    ["unscrolled, every label where it is", ["Jan", "", "Feb"], 0, [0, 0], ["Jan", "Feb"]],
    [
      "a label scrolled partly out moves to the edge while the next leaves room",
      ["Jan", "", "Feb"],
      10,
      [10, 0],
      ["Jan", "Feb"],
    ],
    ["one that would then run into the next is dropped", ["Jan", "", "Feb"], 20, [0, 0], ["", "Feb"]],
    ["one scrolled out whole stays as it is, out of view", ["Jan", "", "", "", "Feb"], 30, [0, 0], ["Jan", "Feb"]],
    ["the last label moves with nothing after it", ["", "", "Mar"], 40, [4], ["Mar"]],
  ])("%s", (_, shown, offset, shifts, texts) => {
    const seen = labelsInView(shown, 18, offset).filter((_, c) => shown[c] !== "")
    expect(seen.map((label) => label.shift)).toEqual(shifts)
    expect(seen.map((label) => label.text)).toEqual(texts)
  })
})
