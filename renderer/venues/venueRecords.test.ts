import { describe, expect, it } from "vitest"
import {
  splitVenueName,
  toVenue,
  venueDaysUntil,
  venueHomepageHref,
  venueTypeFromKind,
  type EngineVenue,
} from "./venueRecords"

const base: EngineVenue = { venue_id: "v1", name: "Journal of Tests" }

describe("venueTypeFromKind", () => {
  it.each([
    ["journal", "Journal"],
    [null, "Journal"],
    ["Proceedings", "Conference"],
    ["conference", "Conference"],
    ["special_issue", "Special issue"],
    ["Special Issue on graphs", "Special issue"],
    ["conference special issue", "Conference"],
    ["book series", "Journal"],
  ] as const)("%s gives %s", (kind, type) => expect(venueTypeFromKind(kind)).toBe(type))
})

describe("toVenue", () => {
  it("maps a full record and leaves absent values absent", () => {
    const venue = toVenue({
      ...base,
      kind: "conference",
      fields: ["Computer Science", "Mathematics"],
      issns: ["1234-5678"],
      sjr_quartile: "Q1",
      sjr: 2.5,
      sjr_year: 2024,
      h_index: 0,
      homepage: "https://example.org",
    })
    expect(venue).toMatchObject({
      id: "v1",
      type: "Conference",
      field: "Computer Science · Mathematics",
      quartile: "Q1",
      metric: "SJR 2.500",
      hIndex: 0,
      sjrYear: 2024,
      deadline: "",
      scope: "",
      tracked: false,
    })
    expect(toVenue(base)).not.toHaveProperty("hIndex")
    expect(toVenue(base)).toMatchObject({ field: "", issns: [], fields: [], quartile: null, metric: "" })
  })

  it.each([
    ["NaN", Number.NaN],
    ["infinity", Number.POSITIVE_INFINITY],
  ])("an sjr of %s counts as absent", (_, sjr) => {
    const venue = toVenue({ ...base, sjr })
    expect(venue).not.toHaveProperty("sjr")
    expect(venue.metric).toBe("")
  })

  it("takes only the exact quartile texts", () => {
    expect(toVenue({ ...base, sjr_quartile: "q1" }).quartile).toBeNull()
    expect(toVenue({ ...base, sjr_quartile: "Q5" }).quartile).toBeNull()
  })
})

describe("venueDaysUntil", () => {
  const at = (text: string) => new Date(text) // Local time, as written without a zone.
  it.each([
    ["2026-03-10", "2026-03-09T00:00:00", 1],
    ["2026-03-10", "2026-03-09T23:59:00", 1],
    ["2026-03-10", "2026-03-10T00:00:00", 0],
    ["2026-03-10", "2026-03-10T18:00:00", 0],
    ["2026-03-10", "2026-03-11T00:00:00", -1],
    ["2026-03-10", "2026-01-10T12:00:00", 59],
  ])("deadline %s seen at %s is %i days away", (deadline, now, days) => {
    expect(Object.is(venueDaysUntil(deadline, at(now)), days)).toBe(true) // Also: never minus zero.
  })

  it.each(["UTC", "America/New_York", "Europe/Berlin"])("counts calendar days across a clock change in %s", (zone) => {
    const saved = process.env.TZ
    process.env.TZ = zone // Node reads TZ again whenever it is assigned.
    try {
      // New York springs forward on 8 March 2026, Berlin on 29 March; New York falls back on 1 November.
      expect(venueDaysUntil("2026-03-09", at("2026-03-01T23:30:00"))).toBe(8)
      expect(venueDaysUntil("2026-04-01", at("2026-03-24T23:30:00"))).toBe(8)
      expect(venueDaysUntil("2026-11-03", at("2026-10-26T00:30:00"))).toBe(8)
    } finally {
      process.env.TZ = saved
    }
  })

  it("has no count for a text the date parser cannot read", () => {
    expect(venueDaysUntil("TBA", at("2026-03-09T00:00:00"))).toBeUndefined()
  })
})

describe("venueHomepageHref", () => {
  it.each([
    ["https://example.org/cfp", "https://example.org/cfp"],
    ["http://example.org", "http://example.org/"],
    ["javascript:alert(1)", null],
    ["JavaScript:alert(1)", null],
    ["data:text/html,<b>x</b>", null],
    ["file:///etc/passwd", null],
    ["fenk://paper/1", null],
    ["example.org", null],
    ["", null],
    [undefined, null],
  ])("%s links to %s", (homepage, href) => expect(venueHomepageHref(homepage)).toBe(href))
})

describe("splitVenueName", () => {
  it.each([
    [
      "International Conference on Machine Learning (ICML)",
      { main: "International Conference on Machine Learning", acronym: "ICML" },
    ],
    [
      "Conference on Neural Information Processing Systems (NeurIPS 2026)",
      { main: "Conference on Neural Information Processing Systems", acronym: "NeurIPS 2026" },
    ],
    ["Neural Computation", { main: "Neural Computation" }],
    [
      "Proceedings (of a workshop that runs far too long to be an acronym)",
      { main: "Proceedings (of a workshop that runs far too long to be an acronym)" },
    ],
    ["(ICML)", { main: "(ICML)" }],
  ])("%s", (name, parts) => expect(splitVenueName(name)).toEqual(parts))
})
