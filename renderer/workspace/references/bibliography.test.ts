import { describe, expect, it } from "vitest"
import { paperByline, syncText, toLinkedReferences } from "./bibliography"

describe("syncText", () => {
  it.each([
    [0, "references.bib — 0 entries"],
    [1, "references.bib — 1 entry"],
    [2, "references.bib — 2 entries"],
  ])("%i entries", (entries, expected) => expect(syncText({ rel_path: "references.bib", entries })).toBe(expected))
})

describe("paperByline", () => {
  it.each([
    ["the first author's surname and the year", "Ada Lovelace, Charles Babbage", 1843, "Lovelace · 1843"],
    ["no year", "Grace Brewster Hopper", 0, "Hopper"],
    ["no authors", "", 2020, "Unknown · 2020"],
    ["a blank first author", " , Alan Turing", 0, "Unknown"],
  ])("%s", (_, authors, year, expected) => expect(paperByline({ authors, year })).toBe(expected))
})

it("maps the evidence answer to linked references, dropping records without an id", () => {
  const answer = {
    papers: [
      { paper: { paper_id: "p1", title: "Quokkas", year: 2021, citekey: "smith2021" }, top_evidence: [] },
      { paper: { paper_id: "p2", title: "Wombats", year: null, citekey: "" } },
      { paper: { title: "No id" } },
    ],
  }
  expect(toLinkedReferences(answer)).toEqual([
    { paperId: "p1", title: "Quokkas", year: 2021, citekey: "smith2021" },
    { paperId: "p2", title: "Wombats", year: null, citekey: null },
  ])
  expect(toLinkedReferences(null)).toEqual([])
})
