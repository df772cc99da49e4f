import { describe, expect, it } from "vitest"
import { buildCitationGraph, neighbourIds, nodeRadius, resolveLinks, truncateLabel } from "./citationGraph"
import { commonCitation } from "./testCitations"

const citedByBoth = (key: string) =>
  commonCitation(key, { citing_paper_ids: ["p1", "p2"], citing_paper_titles: ["Paper one", ""] })

describe("buildCitationGraph", () => {
  it("puts papers first in the order met, then cited works, with one link per citing paper", () => {
    const graph = buildCitationGraph([
      citedByBoth("a"),
      commonCitation("b", { citing_paper_ids: ["p3", "p1"], venue: "arXiv preprint", cited_by_count: 12 }),
    ])
    expect(graph.nodes.map((n) => [n.id, n.kind, n.degree, n.label])).toEqual([
      ["p1", "paper", 2, "Paper one"],
      ["p2", "paper", 1, "p2"], // An empty title falls back to the id, as does a missing one (p3).
      ["p3", "paper", 1, "p3"],
      ["cited:a", "cited", 2, "Work a"],
      ["cited:b", "cited", 2, "Work b"],
    ])
    expect(graph.links).toEqual([
      { source: "p1", target: "cited:a" },
      { source: "p2", target: "cited:a" },
      { source: "p3", target: "cited:b" },
      { source: "p1", target: "cited:b" },
    ])
    expect(graph.nodes[4]).toMatchObject({ venueType: "preprint", citedByCount: 12, inLibrary: false })
  })

  it("sizes two works cited by the same two papers alike", () => {
    const { nodes, links } = buildCitationGraph([citedByBoth("a"), citedByBoth("b")])
    expect(nodes.map((n) => n.degree)).toEqual([2, 2, 2, 2])
    expect(links).toHaveLength(4)
    expect(nodeRadius(nodes[0])).toBe(8)
    expect(nodeRadius(nodes[2])).toBeCloseTo(8.2)
  })

  it("never shows a work without a title, nor papers known only through it", () => {
    const { nodes, links } = buildCitationGraph([
      commonCitation("blank", { title: "  ", citing_paper_ids: ["p9", "p1"] }),
      commonCitation("none", { title: null, citing_paper_ids: ["p1"] }),
      commonCitation("shown", { title: " Kept ", citing_paper_ids: ["p1"] }),
    ])
    expect(nodes.map((n) => [n.id, n.label, n.degree])).toEqual([
      ["p1", "p1", 1],
      ["cited:shown", "Kept", 1],
    ])
    expect(links).toEqual([{ source: "p1", target: "cited:shown" }])
  })
})

describe("graph helpers", () => {
  it("caps a cited work's radius", () => {
    expect(nodeRadius({ kind: "cited", degree: 6 })).toBe(14)
    expect(nodeRadius({ kind: "paper", degree: 40 })).toBe(8)
  })

  it.each([
    ["a".repeat(31), "a".repeat(29) + "…"],
    ["a".repeat(30), "a".repeat(30)],
    ["", ""],
  ])("truncates %j to 30 as %j", (text, expected) => expect(truncateLabel(text, 30)).toBe(expected))

  it("resolves links to their nodes, dropping those with a missing end, and finds neighbours both ways", () => {
    const { nodes } = buildCitationGraph([citedByBoth("a"), citedByBoth("b")])
    const links = resolveLinks(nodes, [
      { source: "p1", target: "cited:a" },
      { source: "p2", target: "cited:b" },
      { source: "gone", target: "cited:a" },
    ])
    expect(links.map((l) => [l.source.id, l.target.id])).toEqual([
      ["p1", "cited:a"],
      ["p2", "cited:b"],
    ])
    expect(links[0].source).toBe(nodes[0])
    expect([...neighbourIds(nodes[0], links)]).toEqual(["p1", "cited:a"])
    expect([...neighbourIds(nodes[3], links)]).toEqual(["cited:b", "p2"])
    expect(neighbourIds(null, links).size).toBe(0)
  })
})
