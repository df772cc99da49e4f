// The force-directed layout: where nodes start, and the d3-force simulation that settles them.
import type * as D3Force from "d3-force"
import { nodeRadius, type CitationGraphNode, type ResolvedLink } from "./citationGraph"

export type ForceModule = typeof D3Force
export type NodeMotion = { x: number; y: number; vx: number; vy: number }

export const FALLBACK_WIDTH = 800
export const FALLBACK_HEIGHT = 600
const SEED_SPACING = 12
const GOLDEN_ANGLE = Math.PI * (3 - Math.sqrt(5))
const WARM_UP_TICKS = 120
const REHEAT_ALPHA = 0.3

/// Nodes laid out before keep their place and speed; new ones start on a spiral around the centre.
/// Answers whether any node kept its place.
export function seedNodePositions(
  nodes: readonly CitationGraphNode[],
  width: number,
  height: number,
  earlier: ReadonlyMap<string, NodeMotion>,
): boolean {
  let kept = false
  nodes.forEach((node, i) => {
    const before = earlier.get(node.id)
    if (before) {
      Object.assign(node, before)
      kept = true
      return
    }
    const radius = SEED_SPACING * Math.sqrt(0.5 + i)
    node.x = width / 2 + radius * Math.cos(i * GOLDEN_ANGLE)
    node.y = height / 2 + radius * Math.sin(i * GOLDEN_ANGLE)
    node.vx = 0
    node.vy = 0
  })
  return kept
}

export function nodeMotions(nodes: readonly CitationGraphNode[]): Map<string, NodeMotion> {
  return new Map(nodes.map((node) => [node.id, { x: node.x ?? 0, y: node.y ?? 0, vx: node.vx ?? 0, vy: node.vy ?? 0 }]))
}

type SimulationNode = CitationGraphNode & D3Force.SimulationNodeDatum

/// A simulation over seeded nodes. A fresh layout is warmed up at once so it does not burst from the seed
/// spiral on screen; one that kept positions settles visibly from where it was. Both go on animating.
export function startLayout(
  force: ForceModule,
  nodes: CitationGraphNode[],
  links: ResolvedLink[],
  width: number,
  height: number,
  keptPositions: boolean,
): D3Force.Simulation<SimulationNode, ResolvedLink> {
  const simulation = force
    .forceSimulation<SimulationNode, ResolvedLink>(nodes)
    .stop()
    .force("link", force.forceLink<SimulationNode, ResolvedLink>(links).distance(60).strength(0.35))
    .force("charge", force.forceManyBody<SimulationNode>().strength(-170).distanceMax(360))
    .force("center", force.forceCenter<SimulationNode>(width / 2, height / 2))
    .force(
      "collide",
      force.forceCollide<SimulationNode>((node) => nodeRadius(node) + 4),
    )
    .velocityDecay(0.55)
  if (keptPositions) simulation.alpha(REHEAT_ALPHA)
  else simulation.tick(WARM_UP_TICKS)
  return simulation.restart()
}
