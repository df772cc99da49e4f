import * as force from "d3-force"
import { describe, expect, it } from "vitest"
import { buildCitationGraph, resolveLinks } from "./citationGraph"
import { nodeMotions, seedNodePositions, startLayout } from "./networkLayout"
import { commonCitation } from "./testCitations"

const citations = [
  commonCitation("a", { citing_paper_ids: ["p1", "p2"] }),
  commonCitation("b", { citing_paper_ids: ["p1", "p2", "p3"] }),
  commonCitation("c", { citing_paper_ids: ["p3", "p4"] }),
]

function layOut(earlier = new Map()) {
  const graph = buildCitationGraph(citations)
  const kept = seedNodePositions(graph.nodes, 800, 600, earlier)
  const simulation = startLayout(force, graph.nodes, resolveLinks(graph.nodes, graph.links), 800, 600, kept)
  simulation.stop()
  return { nodes: graph.nodes, alpha: simulation.alpha(), kept }
}

describe("seedNodePositions", () => {
  it("starts new nodes on a spiral around the centre", () => {
    const { nodes } = buildCitationGraph(citations)
    expect(seedNodePositions(nodes, 800, 600, new Map())).toBe(false)
    expect(nodes[0].x).toBeCloseTo(400 + 12 * Math.sqrt(0.5))
    expect(nodes[0].y).toBeCloseTo(300)
    const angle = Math.PI * (3 - Math.sqrt(5))
    expect(nodes[1].x).toBeCloseTo(400 + 12 * Math.sqrt(1.5) * Math.cos(angle))
    expect(nodes[1].y).toBeCloseTo(300 + 12 * Math.sqrt(1.5) * Math.sin(angle))
  })

  it("keeps the place and speed of nodes laid out before", () => {
    const { nodes } = buildCitationGraph(citations)
    const earlier = new Map([["cited:b", { x: 1, y: 2, vx: 3, vy: 4 }]])
    expect(seedNodePositions(nodes, 800, 600, earlier)).toBe(true)
    expect(nodes.find((n) => n.id === "cited:b")).toMatchObject({ x: 1, y: 2, vx: 3, vy: 4 })
  })
})

describe("startLayout", () => {
  it("lays out the same graph the same way every time, warmed up and spread out", () => {
    const first = layOut()
    const second = layOut()
    expect(first.kept).toBe(false)
    expect(first.alpha).toBeCloseTo(0.001 ** (120 / 300)) // 120 warm-up ticks at d3-force's default decay.
    expect([...nodeMotions(second.nodes)]).toEqual([...nodeMotions(first.nodes)])
    const [p1, p2] = first.nodes
    expect(Math.hypot(p1.x! - p2.x!, p1.y! - p2.y!)).toBeGreaterThan(20)
  })

  it("reheats gently from positions it had", () => {
    const first = layOut()
    const again = layOut(nodeMotions(first.nodes))
    expect(again.kept).toBe(true)
    expect(again.alpha).toBe(0.3)
    expect(again.nodes[0].x).toBe(first.nodes[0].x)
  })
})
