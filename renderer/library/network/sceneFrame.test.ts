import { describe, expect, it } from "vitest"
import { buildCitationGraph, neighbourIds, resolveLinks } from "./citationGraph"
import { readSceneColors } from "./sceneColors"
import { edgeStyle, nodeLook, type CitationSceneState } from "./sceneFrame"
import { commonCitation } from "./testCitations"

const colors = readSceneColors(() => "")
const { nodes, links: idLinks } = buildCitationGraph([
  commonCitation("journal", { venue: "Journal of Tests", citing_paper_ids: ["p1", "p2"] }),
  commonCitation("owned", { citing_paper_ids: ["p2", "p3"], in_local_library: true }),
  commonCitation("other", { venue: "Workshop on Tests", citing_paper_ids: ["p3", "p4"] }),
])
const links = resolveLinks(nodes, idLinks)
const byId = (id: string) => nodes.find((node) => node.id === id)!
const state = (fields: Partial<CitationSceneState> = {}): CitationSceneState => ({
  transform: { x: 0, y: 0, k: 1 },
  hover: null,
  selected: null,
  savedKeys: new Set(),
  ...fields,
})
const look = (id: string, current: CitationSceneState) =>
  nodeLook(byId(id), current, neighbourIds(current.hover, links), colors)

describe("a frame's nodes", () => {
  it("tints papers in the accent, works by venue, and saved works in the lighter accent", () => {
    expect(look("p1", state()).tint).toBe(0x1a60cc)
    expect(look("cited:journal", state()).tint).toBe(0x30b0c7)
    expect(look("cited:other", state()).tint).toBe(0xe0699f)
    expect(look("cited:owned", state()).tint).toBe(0x81a7e2)
    expect(look("cited:other", state({ savedKeys: new Set(["other"]) })).tint).toBe(0x81a7e2)
  })

  it("dims all but the hovered paper and its works, and labels those at any zoom", () => {
    const hovered = state({ hover: byId("p2"), transform: { x: 0, y: 0, k: 0.5 } })
    const shown = nodes.filter((node) => look(node.id, hovered).alpha === 1).map((node) => node.id)
    expect(shown).toEqual(["p2", "cited:journal", "cited:owned"])
    expect(nodes.filter((node) => look(node.id, hovered).label).map((node) => node.id)).toEqual(shown)
    expect(look("p1", hovered)).toMatchObject({ alpha: 0.2, label: false })
  })

  it.each([
    [1.4, ["p1", "p2", "p3", "p4"]],
    [1.41, nodes.map((node) => node.id)],
  ])("at zoom %s labels %j", (k, labelled) => {
    const zoomed = state({ transform: { x: 0, y: 0, k } })
    expect(nodes.filter((node) => look(node.id, zoomed).label).map((node) => node.id)).toEqual(labelled)
  })

  it("rings the selected node, dimmed with it under a hover elsewhere", () => {
    const selected = byId("cited:other")
    expect(look("cited:other", state({ selected }))).toMatchObject({ ring: true, alpha: 1 })
    expect(look("cited:other", state({ selected, hover: byId("p1") }))).toMatchObject({ ring: true, alpha: 0.2 })
    expect(look("p1", state({ selected })).ring).toBe(false)
  })
})

it("styles the edges at the hovered node apart from the rest", () => {
  const [p1ToJournal, , p2ToOwned] = links
  expect(edgeStyle(p1ToJournal, null)).toBe("plain")
  expect(edgeStyle(p1ToJournal, byId("cited:journal"))).toBe("incident")
  expect(edgeStyle(p2ToOwned, byId("cited:journal"))).toBe("faded")
})
