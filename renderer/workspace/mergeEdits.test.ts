import { expect, it } from "vitest"
import { mergeEdits } from "./mergeEdits"

const base = ["\\section{Intro}", "Quokkas smile.", "", "\\section{Method}", "We counted them.", ""].join("\n")
const lines = (...edits: [number, string][]) => {
  const text = base.split("\n")
  for (const [index, line] of edits) text[index] = line
  return text.join("\n")
}

it.each([
  [
    "keeps both when they touch lines apart",
    lines([1, "Quokkas smile a lot."]),
    lines([4, "We counted 40."]),
    lines([1, "Quokkas smile a lot."], [4, "We counted 40."]),
  ],
  [
    "in either order",
    lines([4, "We counted 40."]),
    lines([1, "Quokka."]),
    lines([1, "Quokka."], [4, "We counted 40."]),
  ],
  ["refuses the same line", lines([1, "Mine."]), lines([1, "Theirs."]), null],
  ["refuses lines next to each other", lines([1, "Mine."]), lines([2, "Theirs."]), null],
  ["takes the disk's text when nothing was typed", base, lines([1, "Theirs."]), lines([1, "Theirs."])],
  ["takes mine when the disk is as it was", lines([1, "Mine."]), base, lines([1, "Mine."])],
])("%s", (_, mine, theirs, merged) => expect(mergeEdits(base, mine, theirs)).toBe(merged))
