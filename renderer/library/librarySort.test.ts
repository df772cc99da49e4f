import { expect, it } from "vitest"
import { toLibraryPaper } from "../core/engine/libraryPaper"
import {
  formatCitationCount,
  libraryGridTemplate,
  nextLibrarySort,
  parseEngineDate,
  parseLibraryColumns,
  parseLibrarySort,
  sortLibraryPapers,
  DEFAULT_LIBRARY_COLUMNS,
} from "./librarySort"

const paper = (id: string, fields: Record<string, unknown>) => toLibraryPaper({ paper_id: id, ...fields })
const ids = (papers: { id: string }[]) => papers.map((p) => p.id)

it.each([
  ["year-asc", ["b", "a", "c"]],
  ["year-desc", ["a", "b", "c"]],
  ["venue-asc", ["a", "b", "c"]],
  ["venue-desc", ["a", "b", "c"]],
  ["relevance", ["a", "b", "c"]],
] as const)("sorting by %s puts unknowns last and keeps equal values in order", (sort, expected) => {
  const papers = [
    paper("a", { year: 2020, venue: "nature" }),
    paper("b", { year: 2010, venue: "Nature" }),
    paper("c", {}),
  ]
  expect(ids(sortLibraryPapers(papers, sort))).toEqual(expected)
})

it("cycles ascending, descending, relevance", () => {
  expect(nextLibrarySort("relevance", "year")).toBe("year-asc")
  expect(nextLibrarySort("year-asc", "year")).toBe("year-desc")
  expect(nextLibrarySort("year-desc", "year")).toBe("relevance")
  expect(nextLibrarySort("title-desc", "year")).toBe("year-asc")
})

it.each([
  ["year-up", "relevance"],
  ["pdf-asc", "relevance"],
  [null, "relevance"],
  ["dateAdded-desc", "dateAdded-desc"],
])("the stored sort %s reads as %s", (stored, expected) => expect(parseLibrarySort(stored)).toBe(expected))

it("stored columns are laid over the defaults", () => {
  expect(parseLibraryColumns('{"dateAdded":true}')).toEqual({ ...DEFAULT_LIBRARY_COLUMNS, dateAdded: true })
  expect(parseLibraryColumns("[1]")).toEqual(DEFAULT_LIBRARY_COLUMNS)
  expect(parseLibraryColumns("{broken")).toEqual(DEFAULT_LIBRARY_COLUMNS)
  expect(libraryGridTemplate(DEFAULT_LIBRARY_COLUMNS)).toBe(
    "40px minmax(168px,3fr) minmax(80px,1.5fr) 44px minmax(0,2fr) 72px 17px",
  )
})

it("Cited by widens for its sort arrow only while the table is sorted by it", () => {
  const all = { ...DEFAULT_LIBRARY_COLUMNS, citations: true, dateAdded: true }
  expect(libraryGridTemplate(all, "year-asc")).toContain(" 72px 56px 92px ")
  expect(libraryGridTemplate(all, "citations-desc")).toContain(" 72px 72px 92px ")
})

it.each([
  [999, "999"],
  [1000, "1.0k"],
  [9999, "10.0k"],
  [10000, "10k"],
  [1000000, "1.0M"],
  [12345678, "12.3M"],
])("%d citations read %s", (count, text) => expect(formatCitationCount(count)).toBe(text))

it("reads the engine's dates as UTC", () => {
  expect(parseEngineDate("2024-03-05 14:00:00")?.toISOString()).toBe("2024-03-05T14:00:00.000Z")
  expect(parseEngineDate("nonsense")).toBeUndefined()
  expect(parseEngineDate("")).toBeUndefined()
})
