import { describe, expect, it } from "vitest"
import { emptyListState, fieldPanelMessage, type VenueListFacts } from "./venueListState"

const idle: VenueListFacts = {
  mode: "discover",
  query: "",
  searching: false,
  loading: false,
  error: null,
  sourceCount: 0,
  trackedCount: 0,
  filtered: false,
}
const TRACK_BODY = "Track journals, conferences, and special issues to plan against their deadlines."
const SEARCH_BODY = "Search by name, or paste a CFP to start from a call for papers."

describe("emptyListState", () => {
  it.each<[string, Partial<VenueListFacts>, Partial<ReturnType<typeof emptyListState>>]>([
    [
      "filters hide every venue",
      { sourceCount: 4, filtered: true },
      { title: "No venues match the filters", action: "clear-filters", body: null },
    ],
    ["the catalogue loads", { loading: true }, { title: "Loading venues", busy: true, body: null }],
    ["a search runs", { searching: true, loading: true, query: "x" }, { title: "Searching", busy: true }],
    [
      "a search failed",
      { searching: true, error: "engine returned 500" },
      { title: "engine returned 500", body: null },
    ],
    ["a search found nothing", { searching: true, query: "zzz" }, { title: "No matches found", body: null }],
    [
      "a search found nothing with the online catalogues off",
      { searching: true, query: "zzz", externalError: "Online catalogues are turned off" },
      {
        title: "No matches found",
        body: "Only the local catalogue was searched. Online catalogues are turned off.",
      },
    ],
    ["an empty catalogue", {}, { title: "Search for a venue", body: SEARCH_BODY, action: null }],
    ["nothing tracked", { mode: "local" }, { title: "No venues tracked yet", body: TRACK_BODY, action: "discover" }],
    [
      "nothing tracked while the catalogue loads",
      { mode: "local", loading: true },
      { title: "Loading venues", body: null },
    ],
    [
      "a query leaves out every tracked venue",
      { mode: "local", trackedCount: 2, query: "zzz" },
      { title: "No matches found", action: null },
    ],
  ])("%s", (_, facts, expected) => expect(emptyListState({ ...idle, ...facts })).toMatchObject(expected))
})

describe("fieldPanelMessage", () => {
  it.each<[Partial<VenueListFacts>, string]>([
    [{ loading: true }, "Loading fields…"],
    [{ loading: true, searching: true }, "Searching fields…"],
    [{ error: "Local engine not reachable" }, "Local engine not reachable"],
    [{ mode: "local" }, "Track venues to see fields"],
    [{ mode: "local", trackedCount: 1 }, "No field data"],
    [{}, "No field data"],
  ])("%j", (facts, text) => expect(fieldPanelMessage({ ...idle, ...facts })).toBe(text))
})
