import { describe, expect, it } from "vitest"
import { toVenue } from "./venueRecords"
import { matchVenue } from "./VenuePopover"

const hits = ["first", "exact", "by-id"].map((id) =>
  toVenue({ venue_id: id, name: id === "exact" ? "Neural Computation" : `Venue ${id}` }),
)

describe("matchVenue", () => {
  it.each([
    [{ id: "by-id", name: "Neural Computation" }, "by-id"],
    [{ id: "gone", name: "Neural Computation" }, "exact"],
    [{ name: "Neural Computation" }, "exact"],
    [{ name: "neural computation" }, "first"],
    [{ id: null, name: "Something else" }, "first"],
  ])("%j matches %s", (venue, id) => expect(matchVenue(hits, venue)?.id).toBe(id))

  it("matches nothing without hits", () => expect(matchVenue([], { name: "x" })).toBeNull())
})
