import { afterAll, describe, expect, it } from "vitest"
import { bucketReviewsByDue, daysUntilDue } from "./reviewSchedule"

const savedZone = process.env.TZ
afterAll(() => {
  process.env.TZ = savedZone
})

const at = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min)

describe("daysUntilDue", () => {
  it.each(["UTC", "America/New_York", "Pacific/Kiritimati"])("counts local calendar days in %s", (zone) => {
    process.env.TZ = zone
    const rows: [Date, string | undefined, number | null][] = [
      [at(2026, 3, 14, 0, 1), "2026-03-15", 1],
      [at(2026, 3, 14, 23, 59), "2026-03-15", 1],
      [at(2026, 3, 15, 0, 0), "2026-03-15", 0],
      [at(2026, 3, 15, 23, 59), "2026-03-15", 0],
      [at(2026, 3, 16, 0, 0), "2026-03-15", -1],
      // A 25-hour day (New York, 1 November 2026) still counts as one.
      [at(2026, 11, 1, 0, 30), "2026-11-02", 1],
      [at(2026, 3, 15, 12), undefined, null],
      [at(2026, 3, 15, 12), "not a date", null],
    ]
    for (const [now, dueDate, days] of rows) expect(daysUntilDue({ dueDate }, now), `${dueDate} at ${now}`).toBe(days)
  })

  it("reads other date forms with the platform's parser, never as minus zero", () => {
    const now = new Date("2026-03-15T10:00:00Z")
    expect(daysUntilDue({ dueDate: "2026-03-16T09:00:00Z" }, now)).toBe(1)
    expect(Object.is(daysUntilDue({ dueDate: "2026-03-15T09:00:00Z" }, now), 0)).toBe(true)
  })
})

describe("bucketReviewsByDue", () => {
  it("puts today and overdue under now, up to 7 days under week, 8 and more later, and keeps ties in order", () => {
    const now = at(2026, 3, 15, 18)
    const review = (id: string, dueDate?: string) => ({ id, dueDate })
    const reviews = [
      review("none-1"),
      review("in-8", "2026-03-23"),
      review("today", "2026-03-15"),
      review("in-7", "2026-03-22"),
      review("overdue", "2026-03-10"),
      review("in-1", "2026-03-16"),
      review("none-2"),
      review("in-7-again", "2026-03-22"),
      review("in-40", "2026-04-24"),
    ]
    const buckets = bucketReviewsByDue(reviews, now)
    const ids = (list: { id: string }[]) => list.map((r) => r.id)
    expect(ids(buckets.now)).toEqual(["overdue", "today"])
    expect(ids(buckets.week)).toEqual(["in-1", "in-7", "in-7-again"])
    expect(ids(buckets.later)).toEqual(["in-8", "in-40"])
    expect(ids(buckets.noDate)).toEqual(["none-1", "none-2"])
  })
})
