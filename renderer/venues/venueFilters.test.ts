import { describe, expect, it } from "vitest"
import { filterVenues, matchesFields, matchesSearch, venueFieldFacets, venueSummary } from "./venueFilters"
import { toVenue, type EngineVenue } from "./venueRecords"

const venue = (id: string, kind: string, fields: string[] | null, extra: Partial<EngineVenue> = {}) =>
  toVenue({ venue_id: id, name: `Venue ${id}`, kind, fields, ...extra })

describe("matchesSearch", () => {
  const v = venue("a", "journal", ["Computer Science"], { name: "Data Letters", issns: ["2049-1115"] })
  it.each([
    ["", true],
    ["   ", true],
    [" data ", true],
    ["SCIENCE", true],
    ["journal", true],
    ["2049", true],
    ["conference", false],
  ])("query %j matches: %s", (query, expected) => expect(matchesSearch(v, query)).toBe(expected))
})

describe("matchesFields", () => {
  it("compares labels in lower case and falls back to the field text", () => {
    expect(matchesFields(venue("a", "journal", ["Medicine"]), ["medicine"])).toBe(true)
    const stored = { fields: [], field: "Physics and Astronomy · Mathematics" }
    expect(matchesFields(stored, ["Mathematics"])).toBe(true)
    expect(matchesFields(stored, ["Chemistry"])).toBe(false)
    expect(matchesFields(stored, [])).toBe(true)
  })
})

describe("venueFieldFacets", () => {
  it("counts a field once per venue, keeps its first spelling and puts the preferred order first", () => {
    const facets = venueFieldFacets([
      { fields: ["Zoology", "computer science", "Computer Science"], field: "" },
      { fields: ["Computer Science", "Medicine"], field: "" },
      { fields: ["Art", " "], field: "" },
      { fields: [], field: "Medicine · Zoology" },
    ])
    // "computer science" is not the preferred spelling, so it sorts among the others in first-seen order.
    expect(facets).toEqual([
      { field: "Medicine", count: 2 },
      { field: "Zoology", count: 2 },
      { field: "computer science", count: 2 },
      { field: "Art", count: 1 },
    ])
  })
})

describe("filterVenues", () => {
  const source = [
    venue("j1", "journal", ["Computer Science"]),
    venue("j2", "journal", ["Medicine"]),
    venue("c1", "conference", ["Computer Science", "Mathematics"]),
    venue("s1", "special_issue", ["Medicine"]),
  ]
  it.each([
    [[], [], ["j1", "j2", "c1", "s1"], { Journal: 2, Conference: 1, "Special issue": 1 }, 3],
    [["Journal"], [], ["j1", "j2"], { Journal: 2, Conference: 1, "Special issue": 1 }, 2],
    [[], ["Computer Science"], ["j1", "c1"], { Journal: 1, Conference: 1, "Special issue": 0 }, 3],
    [["Conference"], ["Medicine"], [], { Journal: 1, Conference: 0, "Special issue": 1 }, 2],
    // A selected field no longer among the facets still filters.
    [[], ["Geology"], [], { Journal: 0, Conference: 0, "Special issue": 0 }, 3],
  ])("types %j and fields %j", (types, fields, shown, typeCounts, facetCount) => {
    const result = filterVenues(source, { types, fields })
    expect(result.shown.map((v) => v.id)).toEqual(shown)
    expect(result.typeCounts).toEqual(typeCounts)
    expect(result.facets).toHaveLength(facetCount)
  })
})

describe("venueSummary", () => {
  it.each([
    [3, "discover", [], [], "3 results"],
    [1, "discover", [], [], "1 result"],
    [1, "local", [], [], "1 tracked"],
    [3, "discover", ["Journal"], ["A", "B"], "3 results · 1 type · 2 fields"],
    [0, "local", ["Journal", "Conference"], ["A"], "0 tracked · 2 types · 1 field"],
  ] as const)("%i in %s mode", (shown, mode, types, fields, text) =>
    expect(venueSummary(shown, mode, { types, fields })).toBe(text),
  )
})
