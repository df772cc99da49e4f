import { afterAll, describe, expect, it } from "vitest"
import {
  activityCellIndex,
  cellDay,
  compactSummary,
  HEATMAP_PERIODS,
  manuscriptActivityDays,
  summarizeActivityCells,
  summaryLines,
  type ManuscriptActivityDay,
} from "./activity"

const savedZone = process.env.TZ
afterAll(() => {
  process.env.TZ = savedZone
})
const [daily, monthly] = HEATMAP_PERIODS
const file = (path: string, added: number, removed = 0) => ({ path, added, removed })

describe("manuscriptActivityDays", () => {
  it("counts versions and turns per day, sums a file's lines over the day and skips unreadable dates", () => {
    process.env.TZ = "UTC"
    const versions = [
      { date: "2026-05-04T09:00:00Z", files: [file("a.tex", 3, 1)] },
      { date: "2026-05-04T10:00:00Z", files: [file("a.tex", 2), file("b.tex", 10)] },
      { date: "2026-05-04T11:00:00Z", files: [file("a.tex", 1, 1)] },
      { date: "2026-05-04T12:00:00Z", files: null }, // its diff could not be read
      { date: "not a date", files: [file("c.tex", 1)] },
    ]
    const [day] = manuscriptActivityDays("m1", versions, new Map([["2026-05-04", 2]]))
    expect(day).toMatchObject({ date: "2026-05-04", versionCount: 4, aiTurns: 2, intensity: 3, filesChanged: 2 })
    expect(day.files).toEqual([file("b.tex", 10), file("a.tex", 6, 2)])
    expect([day.linesAdded, day.linesRemoved]).toEqual([16, 2])
  })

  it("leaves out the first version, the project as it was found, and counts no lines of figures or binaries", () => {
    process.env.TZ = "UTC"
    const opened = Array.from({ length: 55 }, (_, i) => file(`figures/f${i}.eps`, 1000))
    const versions = [
      { date: "2026-05-04T09:00:00Z", files: opened, first: true },
      { date: "2026-05-04T09:05:00Z", files: [file("figures/plot.EPS", 4000, 3900), file("main.tex", 12, 2)] },
      { date: "2026-05-04T09:10:00Z", files: [file("scan.pdf", 0), file("data/run.npy", 7), file("notes", 3)] },
    ]
    const [day] = manuscriptActivityDays("m1", versions, new Map())
    expect(day).toMatchObject({ versionCount: 2, filesChanged: 5, linesAdded: 15, linesRemoved: 2, intensity: 2 })
    expect(day.files.slice(0, 2)).toEqual([file("main.tex", 12, 2), file("notes", 3)])
    expect(day.files.find((f) => f.path === "figures/plot.EPS")).toEqual(file("figures/plot.EPS", 0, 0))
  })

  it.each([
    [1, 2, 2],
    [7, 0, 4],
    [0, 1, 1],
    [6, 0, 3],
  ])("%i versions and %i turns give intensity %i", (versions, turns, intensity) => {
    const list = Array.from({ length: versions }, () => ({ date: "2026-05-04T12:00:00Z", files: [] }))
    const turnMap = new Map(turns ? [["2026-05-04", turns]] : [])
    expect(manuscriptActivityDays("m", list, turnMap)[0].intensity).toBe(intensity)
  })

  it("keys a version by the local day it was saved on, not the UTC one", () => {
    process.env.TZ = "America/New_York"
    expect(manuscriptActivityDays("m", [{ date: "2026-05-05T02:30:00Z", files: [] }], new Map())[0].date).toBe(
      "2026-05-04",
    )
    process.env.TZ = "Asia/Kolkata"
    expect(manuscriptActivityDays("m", [{ date: "2026-05-04T20:00:00Z", files: [] }], new Map())[0].date).toBe(
      "2026-05-05",
    )
  })
})

describe("activityCellIndex", () => {
  it.each(["UTC", "America/New_York", "Pacific/Kiritimati"])("places local days in their cells in %s", (zone) => {
    process.env.TZ = zone
    const now = new Date(2026, 2, 31, 23, 30) // Tuesday 31 March 2026, after the spring change
    const rows: [string, typeof daily, number | null][] = [
      ["2026-03-31", daily, 352],
      ["2026-03-30", daily, 351],
      ["2026-03-01", daily, 322], // across the daylight-saving change
      ["2026-04-14", daily, 366],
      ["2026-04-19", daily, null], // past the last column
      ["2025-04-13", daily, 0],
      ["2025-04-12", daily, null],
      ["TBA", daily, null],
      ["2026-03-02", monthly, 3],
      ["2025-12-31", monthly, 0],
      ["2025-11-30", monthly, null],
      ["2027-08-01", monthly, null],
      ["2027-05-09", monthly, 17],
    ]
    for (const [key, period, index] of rows) expect(activityCellIndex(key, period, now), key).toBe(index)
  })

  it("names the month after a 31st by the next month", () => {
    const now = new Date(2026, 0, 31)
    expect(cellDay(4, monthly, now)).toEqual({ year: 2026, month: 2, day: 1 })
    expect(cellDay(355, daily, now)).toEqual({ year: 2026, month: 1, day: 30 }) // 31 Jan 2026 is a Saturday: cell 356
  })
})

describe("summarizeActivityCells", () => {
  const day = (
    manuscriptId: string,
    date: string,
    intensity: number,
    files = [file("a.tex", 1)],
  ): ManuscriptActivityDay => ({
    manuscriptId,
    date,
    intensity,
    versionCount: 1,
    filesChanged: files.length,
    linesAdded: files.reduce((s, f) => s + f.added, 0),
    linesRemoved: 0,
    files,
    aiTurns: 0,
  })
  it("takes a cell's strongest day, not the sum, and merges its files", () => {
    const now = new Date(2026, 4, 6, 12)
    const { intensity, summaries } = summarizeActivityCells(
      [day("a", "2026-05-06", 2), day("b", "2026-05-06", 2, [file("a.tex", 4), file("b.tex", 1)])],
      daily,
      now,
    )
    const today = daily.today(now)
    expect(intensity[today]).toBe(2)
    expect(summaries.get(today)).toMatchObject({ versionCount: 2, filesChanged: 2, linesAdded: 6 })
    expect(summaries.get(today)?.files[0]).toEqual(file("a.tex", 5))
  })
})

describe("tooltip texts", () => {
  const summary = {
    versionCount: 1,
    aiTurns: 2,
    linesAdded: 15,
    linesRemoved: 5,
    files: [file("a", 5, 5), file("b", 4), file("c", 3), file("d", 2), file("e", 1)],
    filesChanged: 5,
  }
  it("lists the three most changed files and how many more", () => {
    expect(summaryLines(summary, false)).toEqual([
      "1 saved version",
      "5 files changed · +15 / -5",
      "2 AI turns",
      "a (+5 / -5)",
      "b (+4 / -0)",
      "c (+3 / -0)",
      "+ 2 more files",
    ])
    expect(summaryLines(summary, true)).toEqual(["Upcoming"])
    expect(summaryLines(undefined, false)).toEqual(["No recorded activity"])
    expect(compactSummary(summary)).toBe("1 version · +15/-5 · 2 AI")
  })
})
