import { afterAll, describe, expect, it } from "vitest"
import { daysUntilDeadline, formatDateText, parseDeadline, sortByDeadline } from "./deadlines"

// Node reads TZ again whenever it is assigned, so one file can walk several zones.
const savedZone = process.env.TZ
afterAll(() => {
  process.env.TZ = savedZone
})

const at = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min)

describe("daysUntilDeadline", () => {
  const zones = ["UTC", "America/New_York", "Asia/Kolkata", "Pacific/Kiritimati"]
  it.each(zones)("counts local calendar days in %s", (zone) => {
    process.env.TZ = zone
    const rows: [Date, string, number][] = [
      [at(2026, 3, 14, 23, 59), "2026-03-15", 1],
      [at(2026, 3, 15, 0, 0), "2026-03-15", 0],
      [at(2026, 3, 15, 23, 59), "2026-03-15", 0],
      [at(2026, 3, 16, 0, 0), "2026-03-15", -1],
      // Across the spring change (New York 8 March 2026) and the autumn one (1 November 2026).
      [at(2026, 3, 7, 0, 30), "2026-03-09", 2],
      [at(2026, 3, 8, 23, 30), "2026-03-09", 1],
      [at(2026, 10, 31, 0, 30), "2026-11-02", 2],
      [at(2026, 11, 1, 23, 30), "2026-11-02", 1],
      [at(2026, 12, 31, 12), "2027-01-01", 1],
      [at(2027, 1, 1, 0, 0), "2026-01-01", -365],
    ]
    for (const [now, deadline, days] of rows)
      expect(daysUntilDeadline({ deadline }, now), `${deadline} at ${now}`).toBe(days)
  })

  it("reads a deadline written otherwise with the date parser, and a day that does not exist as none", () => {
    process.env.TZ = "America/New_York"
    for (const [deadline, days] of [
      ["March 15, 2027", 73],
      ["2027-03-15T00:00", 73],
      ["soon", null],
      ["2025-02-30", null],
      ["", null],
      [null, null],
      [undefined, null],
    ] as const)
      expect(daysUntilDeadline({ deadline }, at(2027, 1, 1, 12)), String(deadline)).toBe(days)
    expect(parseDeadline("2024-02-29")).toEqual({ year: 2024, month: 2, day: 29 })
  })
})

describe("sortByDeadline", () => {
  it("puts the soonest first, then no deadline and unparsable ones last, keeping order among equals", () => {
    const items = [
      { id: "none" },
      { id: "tba", deadline: "to be announced" },
      { id: "later", deadline: "2026-05-01" },
      { id: "in-words", deadline: "March 1, 2026" },
      { id: "overdue", deadline: "2025-01-01" },
      { id: "later-too", deadline: "2026-05-01" },
    ]
    expect(sortByDeadline(items, at(2026, 2, 1)).map((item) => item.id)).toEqual([
      "overdue",
      "in-words",
      "later",
      "later-too",
      "none",
      "tba",
    ])
  })
})

describe("formatDateText", () => {
  const day = (y: number, m: number, d: number) =>
    new Date(y, m - 1, d).toLocaleDateString(undefined, { month: "short", day: "numeric", year: "numeric" })
  it.each([
    ["a calendar date in the user's words", "2026-12-20", day(2026, 12, 20)],
    ["a day the calendar lacks, as typed", "2025-02-30", "2025-02-30"],
    ["any other text, as it is", "TBA 2026", "TBA 2026"],
  ])("%s", (_, text, expected) => expect(formatDateText(text)).toBe(expected))
})
