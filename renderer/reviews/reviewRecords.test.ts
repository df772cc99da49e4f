import { describe, expect, it } from "vitest"
import { createReviewBody, paperLabel, takeInReview, toReview, type EngineReview } from "./reviewRecords"

const record = (extra: Partial<EngineReview> = {}): EngineReview => ({ review_id: "r1", title: "Paper 12", ...extra })

describe("toReview", () => {
  it.each([
    ["an empty status takes the first category", record({ status: "" }), { status: "todo" }],
    ["a status of blanks takes the first category", record({ status: "  " }), { status: "todo" }],
    ["a null status takes the first category", record({ status: null }), { status: "todo" }],
    ["a known status is kept", record({ status: "doing" }), { status: "doing" }],
    ["a null venue name gives no venue", record({ venue_id: "v1", venue_name: null }), { venue: undefined }],
    ["an empty venue name gives no venue", record({ venue_name: "" }), { venue: undefined }],
    ["a name without id is a venue without id", record({ venue_name: "ICML" }), { venue: { name: "ICML" } }],
    ["nulls read as absent", record({ due_date: null, notes: null }), { dueDate: undefined, memo: undefined }],
    ["empty notes stay notes", record({ notes: "" }), { memo: "" }],
  ])("%s", (_, engine, expected) =>
    expect(toReview(engine, "todo")).toEqual({ id: "r1", title: "Paper 12", status: "todo", ...expected }),
  )
})

describe("review helpers", () => {
  it("replaces a held review in place and puts a new one first", () => {
    const list = [toReview(record(), "todo"), toReview(record({ review_id: "r2" }), "todo")]
    const changed = toReview(record({ review_id: "r2", title: "New title" }), "todo")
    expect(takeInReview(list, changed).map((r) => r.title)).toEqual(["Paper 12", "New title"])
    expect(takeInReview(list, { id: "r3", title: "T", status: "todo" }).map((r) => r.id)).toEqual(["r3", "r1", "r2"])
  })

  it("creates with null for blank venue and date fields", () => {
    expect(createReviewBody({ title: "  Paper  ", venueName: "  ", dueDate: "" }, "todo")).toEqual({
      title: "Paper",
      venue_id: null,
      venue_name: null,
      status: "todo",
      due_date: null,
    })
    expect(createReviewBody({ title: "P", venueName: " ICML ", dueDate: "2027-01-02" }, "todo")).toMatchObject({
      venue_name: "ICML",
      due_date: "2027-01-02",
    })
  })

  it("names a paper without title after the last part of its id", () => {
    expect(paperLabel({ paper_id: "review/abc", title: null })).toBe("abc")
    expect(paperLabel({ paper_id: "C:\\x\\y", title: "" })).toBe("y")
    expect(paperLabel({ paper_id: "p1", title: "Attention" })).toBe("Attention")
  })
})
