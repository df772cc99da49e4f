import { expect, it } from "vitest"
import { referenceLabel, toReferenceDoc, versionDisplayTitle } from "./referenceDoc"

it.each([
  ["one author", "Ada Lovelace", "1843", "Ada Lovelace (1843)"],
  ["several authors", " Smith, J.; Doe ", "2021", "Smith et al. (2021)"],
  ["no year", "Smith, Doe", "", "Smith et al."],
])("labels a reference by its first author and year: %s", (_, authors, year, label) =>
  expect(referenceLabel({ authors, year })).toBe(label),
)

it("reads a library record, treating year 0 as unknown, and refuses one without an id", () => {
  expect(toReferenceDoc({ id: "p1", title: "T", authors: "A", year: 0 })).toMatchObject({ id: "p1", year: "" })
  expect(toReferenceDoc({ title: "no id" })).toBeNull()
})

it.each([
  ["a message of its own", "Rewrote the method", "2026-01-02T10:00:00Z", "Rewrote the method"],
  ["an automatic one, with no date", "Auto-saved version", "", "Saved version"],
  ["a compile one with a bad date", "Compiled successfully — main.tex", "yesterday", "Version from yesterday"],
  ["a blank one", "  ", "nope", "Version from nope"],
])("titles a version: %s", (_, message, date, title) => expect(versionDisplayTitle(message, date)).toBe(title))

it("titles a dated automatic version by its local date and time", () => {
  expect(versionDisplayTitle("Auto-save", "2026-01-02T10:00:00Z")).toMatch(/^Version from .*2026/)
})
