import { describe, expect, it } from "vitest"
import { toLibraryPaper, type LibraryPaper } from "../core/engine/libraryPaper"
import {
  applyLibraryFilters,
  countActiveFilters,
  customYearInput,
  DEFAULT_LIBRARY_FILTERS,
  libraryFilterChips,
  libraryFilterSummary,
  removeLibraryFilter,
  yearFilterLabel,
  type LibraryFilters,
} from "./libraryFilters"

const paper = (id: string, fields: Partial<LibraryPaper>): LibraryPaper => ({
  ...toLibraryPaper({ paper_id: id }),
  ...fields,
})
const papers = [
  paper("old", { year: 2000, type: "Journal", tags: ["ml"], doi: "10.1/x" }),
  paper("y2021", { year: 2021, type: "Conference", tags: ["nlp"], pdf: true, read: true }),
  paper("y2026", { year: 2026, type: "Preprint", openAccessUrl: "https://a", citedIn: 1 }),
  paper("none", { year: 0 }),
]
const shown = (change: Partial<LibraryFilters>) =>
  applyLibraryFilters(papers, { ...DEFAULT_LIBRARY_FILTERS, ...change }, 2026).map((p) => p.id)

describe("applyLibraryFilters", () => {
  it.each<[string, Partial<LibraryFilters>, string[]]>([
    ["defaults keep everything", {}, ["old", "y2021", "y2026", "none"]],
    ["last 5 years keeps 2021 on and drops unknown years", { year: "5y" }, ["y2021", "y2026"]],
    ["a custom lower bound alone", { year: "custom", customYears: { from: "2020", to: "" } }, ["y2021", "y2026"]],
    ["a 0000 bound is no bound", { year: "custom", customYears: { from: "0000", to: "2021" } }, ["old", "y2021"]],
    ["types", { types: ["Conference", "Preprint"] }, ["y2021", "y2026"]],
    ["either tag", { tags: ["ml", "nlp"] }, ["old", "y2021"]],
    ["pdf, read and doi", { pdf: "no", read: "no", doi: "no" }, ["y2026", "none"]],
    ["open access and cited in drafts", { openAccess: true, citedInDrafts: true }, ["y2026"]],
  ])("%s", (_, change, expected) => expect(shown(change)).toEqual(expected))
})

it("counts, removes, labels and chips active filters", () => {
  const filters: LibraryFilters = {
    ...DEFAULT_LIBRARY_FILTERS,
    year: "custom",
    customYears: { from: "2018", to: "2022" },
    types: ["Journal", "Preprint"],
    doi: "yes",
  }
  expect(countActiveFilters(filters)).toBe(3)
  expect(libraryFilterChips(filters).map((chip) => chip.label)).toEqual([
    "2018–2022",
    "Type: Journal, Preprint",
    "Has DOI",
  ])
  expect(libraryFilterSummary(filters, "types")).toBe("2 types")
  expect(libraryFilterSummary(filters, "pdf")).toBe("")
  expect(removeLibraryFilter(filters, "year")).toMatchObject({ year: "any", customYears: { from: "", to: "" } })
  expect(countActiveFilters(DEFAULT_LIBRARY_FILTERS)).toBe(0)
})

it.each([
  ["2020", "", "Since 2020"],
  ["", "2020", "Until 2020"],
  ["", "", "Custom range"],
])("custom years %s to %s read %s", (from, to, label) => expect(yearFilterLabel("custom", { from, to })).toBe(label))

it("year fields keep at most four digits", () => {
  expect(customYearInput("19a84x")).toBe("1984")
  expect(customYearInput("198456")).toBe("1984")
})
