import { afterEach, describe, expect, it } from "vitest"
import { citedWorkToPaper, classifyVenueType, stripMarkup, toLibraryPaper, toReferenceInput } from "./libraryPaper"

afterEach(() => localStorage.clear())

describe("classifyVenueType", () => {
  it.each([
    ["Proceedings of the Workshop on arXiv Data", "Preprint"],
    ["Journal of Oracle Studies", "Conference"],
    [undefined, "Journal"],
    ["Nature", "Journal"],
  ])("%s is a %s venue", (venue, expected) => expect(classifyVenueType(venue)).toBe(expected))
})

describe("toLibraryPaper", () => {
  it("maps the engine record with empty defaults and the legacy local record", () => {
    localStorage.setItem("fenk.ref.p1", JSON.stringify({ read: 1, tags: "ml" }))
    localStorage.setItem("fenk.ref.p2", "{not json")
    const first = toLibraryPaper({
      paper_id: "p1",
      title: "T",
      year: null,
      pdf_status: "missing",
      manuscript_count: 2,
      created_at: "2024-03-05 14:00:00",
    })
    expect(first).toMatchObject({
      id: "p1",
      authors: "",
      year: 0,
      venue: "",
      type: "Journal",
      read: true,
      tags: [],
      pdf: false,
      citedIn: 2,
      saved: true,
    })
    expect(first.dateAdded).toBe("2024-03-05 14:00:00")
    const second = toLibraryPaper({
      paper_id: "p2",
      authors: ["A", "B"],
      pdf_status: "stored",
      abstract: "<p>A &amp;lt; B</p>\n end",
    })
    expect(second).toMatchObject({ authors: "A, B", read: false, pdf: true, abstract: "A &lt; B end" })
    expect(toLibraryPaper({ paper_id: "p3" }).pdf).toBe(false)
  })
})

it("stripMarkup drops tags and decodes entities, &amp; last", () => {
  expect(stripMarkup("<jats:p>x &quot;y&quot; &#39;z&apos;</jats:p>  <b>&gt;</b>")).toBe(`x "y" 'z' >`)
})

it("toReferenceInput splits authors and sends unknown values as null", () => {
  const paper = toLibraryPaper({ paper_id: "", title: "T" })
  expect(toReferenceInput({ ...paper, authors: "A. One, B. Two,", year: 0 })).toEqual({
    paper_id: null,
    title: "T",
    authors: ["A. One", "B. Two"],
    year: null,
    doi: null,
    abstract: null,
    venue: null,
  })
})

it.each([
  [{ position: 3 }, "cited-pos-3"],
  [{ title: "Deep Learning: A Review" }, "cited-Deep-Learning-A-Review"],
  [{ doi: "10.1000/xyz", title: "x" }, "cited-10.1000-xyz"],
  [{ openalex_id: "W42", doi: "10.1/x" }, "cited-W42"],
])("citedWorkToPaper gives %j the id %s", (work, id) => expect(citedWorkToPaper(work).id).toBe(id))
