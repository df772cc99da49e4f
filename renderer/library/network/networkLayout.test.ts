import * as force from "d3-force"
import { describe, expect, it, vi } from "vitest"
import { buildCitationGraph, resolveLinks } from "./citationGraph"
import {
  applyMotions,
  createLayoutSession,
  driveLayout,
  layoutRequest,
  LAYOUT_TICK_MS,
  nodeMotions,
  seedNodePositions,
  startLayout,
  type LayoutReply,
} from "./networkLayout"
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

describe("the layout beside the page", () => {
  it("lays out from the request what the page would have laid out itself, and the page takes the positions back", () => {
    const graph = buildCitationGraph(citations)
    seedNodePositions(graph.nodes, 800, 600, new Map())
    const links = resolveLinks(graph.nodes, graph.links)
    const session = createLayoutSession(force, layoutRequest(7, graph.nodes, links, 800, 600, false))
    for (let i = 0; i < 5; i++) session.step()
    const reply = session.reply()

    const fresh = buildCitationGraph(citations)
    seedNodePositions(fresh.nodes, 800, 600, new Map())
    const same = startLayout(force, fresh.nodes, resolveLinks(fresh.nodes, fresh.links), 800, 600, false)
    same.tick(5)
    applyMotions(graph.nodes, reply.motions)
    expect(reply.run).toBe(7)
    expect([...nodeMotions(graph.nodes)]).toEqual([...nodeMotions(fresh.nodes)])
  })

  it("sends where it starts, then every tick about sixty times a second until it settles, and then stops", async () => {
    vi.useFakeTimers()
    try {
      const graph = buildCitationGraph(citations)
      seedNodePositions(graph.nodes, 800, 600, new Map())
      const session = createLayoutSession(
        force,
        layoutRequest(1, graph.nodes, resolveLinks(graph.nodes, graph.links), 800, 600, false),
      )
      const sent: LayoutReply[] = []
      driveLayout(session, (reply) => sent.push(reply))
      expect(sent).toHaveLength(1)
      await vi.advanceTimersByTimeAsync(LAYOUT_TICK_MS * 10)
      expect(sent).toHaveLength(11)
      await vi.advanceTimersByTimeAsync(LAYOUT_TICK_MS * 1000)
      // 120 warm-up ticks, then as many as d3's alpha takes to cool below its minimum (300 in all).
      expect(sent).toHaveLength(300 - 120 + 1)
      expect(sent.map((reply) => reply.settled).indexOf(true)).toBe(sent.length - 1)

      const stopped: LayoutReply[] = []
      const stop = driveLayout(createLayoutSession(force, layoutRequest(2, graph.nodes, [], 800, 600, true)), (reply) =>
        stopped.push(reply),
      )
      stop()
      await vi.advanceTimersByTimeAsync(LAYOUT_TICK_MS * 10)
      expect(stopped).toHaveLength(1)
    } finally {
      vi.useRealTimers()
    }
  })
})
