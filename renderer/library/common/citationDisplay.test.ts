import { describe, expect, it } from "vitest"
import {
  citationExternalLink,
  citationMetaParts,
  citationTitle,
  doiUrl,
  commonToCitedWork,
  formatAuthorList,
  normalizeDoi,
  toCommonCitation,
} from "./citationDisplay"

describe("citation display", () => {
  it.each([
    [["A", " ", "B", "C", "D"], "A, B, C et al."],
    [["A", "B", "C"], "A, B, C"],
    [[" ", ""], ""],
    [[], ""],
  ])("formats the authors %j as %j", (authors, expected) => expect(formatAuthorList(authors)).toBe(expected))

  it("leaves empty meta parts out, a year of 0 included", () => {
    expect(citationMetaParts({ venue: " Nature ", authors: ["A"], year: 2020 })).toEqual(["Nature", "A", "2020"])
    expect(citationMetaParts({ venue: null, authors: [], year: 0 })).toEqual([])
  })

  it.each([
    ["https://doi.org/10.1/x", "10.1/x"],
    ["HTTP://DX.DOI.ORG/10.1/x", "10.1/x"],
    ["doi:  10.1/x", "10.1/x"],
    [" 10.1/x ", "10.1/x"],
    [null, ""],
  ])("normalises the DOI %j to %j", (doi, expected) => expect(normalizeDoi(doi)).toBe(expected))

  it("links the bare DOI first, then the OpenAlex record, else nothing", () => {
    // The detail pane's link too: a DOI stored as a resolver address must not be resolved twice.
    expect(doiUrl("https://doi.org/10.1/x")).toBe("https://doi.org/10.1/x")
    expect(doiUrl("  ")).toBeNull()
    expect(citationExternalLink({ doi: "doi:10.1/x", openalex_id: "W1" })).toEqual({
      href: "https://doi.org/10.1/x",
      label: "DOI",
      title: "Open DOI 10.1/x",
    })
    expect(citationExternalLink({ doi: "10.1/a#b?c", openalex_id: null })).toMatchObject({
      href: "https://doi.org/10.1/a%23b%3Fc",
      title: "Open DOI 10.1/a#b?c",
    })
    expect(citationExternalLink({ doi: " ", openalex_id: "W1" })?.href).toBe("https://openalex.org/W1")
    expect(citationExternalLink({ doi: null, openalex_id: "https://openalex.org/W2" })?.href).toBe(
      "https://openalex.org/W2",
    )
    expect(citationExternalLink({ doi: null, openalex_id: "  " })).toBeNull()
  })

  it("reads a reply element defensively and saves it as a cited work", () => {
    const citation = toCommonCitation({
      key: "k",
      title: "  T ",
      authors: ["A", 3],
      year: "2020",
      citing_paper_ids: ["p1"],
    })
    expect(citation).toMatchObject({
      key: "k",
      authors: ["A"],
      year: null,
      citing_paper_titles: [],
      in_local_library: false,
    })
    expect(citationTitle(citation)).toBe("T")
    expect(commonToCitedWork(citation)).toEqual({
      citing_paper_id: "",
      position: 0,
      openalex_id: null,
      doi: null,
      title: "  T ",
      authors: ["A"],
      year: null,
      venue: null,
      cited_by_count: null,
    })
  })
})
