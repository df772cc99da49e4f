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

/// What the layout reads of a node, and writes into it.
export type LayoutNode = Pick<CitationGraphNode, "kind" | "degree"> & D3Force.SimulationNodeDatum
type LayoutLink<Node> = { source: Node; target: Node }

/// A simulation over seeded nodes, not running: its owner ticks it. A fresh layout is warmed up at once so it
/// does not burst from the seed spiral on screen; one that kept positions settles visibly from where it was.
export function startLayout<Node extends LayoutNode>(
  force: ForceModule,
  nodes: Node[],
  links: LayoutLink<Node>[],
  width: number,
  height: number,
  keptPositions: boolean,
): D3Force.Simulation<Node, LayoutLink<Node>> {
  const simulation = force
    .forceSimulation<Node, LayoutLink<Node>>(nodes)
    .stop()
    .force("link", force.forceLink<Node, LayoutLink<Node>>(links).distance(60).strength(0.35))
    .force("charge", force.forceManyBody<Node>().strength(-170).distanceMax(360))
    .force("center", force.forceCenter<Node>(width / 2, height / 2))
    .force(
      "collide",
      force.forceCollide<Node>((node) => nodeRadius(node) + 4),
    )
    .velocityDecay(0.55)
  if (keptPositions) simulation.alpha(REHEAT_ALPHA)
  else simulation.tick(WARM_UP_TICKS)
  return simulation
}

// The layout runs beside the page (layoutWorker.ts) at its own pace, so a frame only copies the latest positions.
// It travels as plain numbers: a node's x, y, vx and vy one after another, and a link as the indices of its ends.

export type LayoutRequest = {
  run: number
  nodes: Pick<CitationGraphNode, "kind" | "degree">[]
  motions: Float64Array
  links: Uint32Array
  width: number
  height: number
  kept: boolean
}
export type LayoutReply = { run: number; motions: Float64Array; settled: boolean }

export function layoutRequest(
  run: number,
  nodes: readonly CitationGraphNode[],
  links: readonly ResolvedLink[],
  width: number,
  height: number,
  kept: boolean,
): LayoutRequest {
  const index = new Map(nodes.map((node, i) => [node, i]))
  const ends = new Uint32Array(links.length * 2)
  links.forEach(({ source, target }, i) => {
    ends[2 * i] = index.get(source)!
    ends[2 * i + 1] = index.get(target)!
  })
  return {
    run,
    nodes: nodes.map(({ kind, degree }) => ({ kind, degree })),
    motions: motionsOf(nodes),
    links: ends,
    width,
    height,
    kept,
  }
}

function motionsOf(nodes: readonly LayoutNode[]): Float64Array {
  const motions = new Float64Array(nodes.length * 4)
  nodes.forEach((node, i) => {
    motions[4 * i] = node.x ?? 0
    motions[4 * i + 1] = node.y ?? 0
    motions[4 * i + 2] = node.vx ?? 0
    motions[4 * i + 3] = node.vy ?? 0
  })
  return motions
}

/// Writes a reply's positions and speeds into the nodes it was asked about.
export function applyMotions(nodes: readonly LayoutNode[], motions: Float64Array): void {
  const count = Math.min(nodes.length, motions.length / 4)
  for (let i = 0; i < count; i++) {
    const node = nodes[i]
    node.x = motions[4 * i]
    node.y = motions[4 * i + 1]
    node.vx = motions[4 * i + 2]
    node.vy = motions[4 * i + 3]
  }
}

export type LayoutSession = { run: number; reply: () => LayoutReply; step: () => void }

/// One graph laid out tick by tick; it is settled once d3's alpha has cooled.
export function createLayoutSession(force: ForceModule, request: LayoutRequest): LayoutSession {
  const nodes: LayoutNode[] = request.nodes.map((node) => ({ ...node }))
  applyMotions(nodes, request.motions)
  const links = Array.from({ length: request.links.length / 2 }, (_, i) => ({
    source: nodes[request.links[2 * i]],
    target: nodes[request.links[2 * i + 1]],
  }))
  const simulation = startLayout(force, nodes, links, request.width, request.height, request.kept)
  const settled = () => simulation.alpha() < simulation.alphaMin()
  return {
    run: request.run,
    reply: () => ({ run: request.run, motions: motionsOf(nodes), settled: settled() }),
    step: () => void (settled() || simulation.tick()),
  }
}

/// About as often as a screen shows frames, as d3's own timer would tick: the settling looks the same, and a slow
/// page skips positions instead of slowing the layout down.
export const LAYOUT_TICK_MS = 16

/// Sends the positions the session starts from, then those of every tick until it settles; answers a stop.
export function driveLayout(session: LayoutSession, send: (reply: LayoutReply) => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined
  const next = () => {
    const started = performance.now()
    session.step()
    const reply = session.reply()
    send(reply)
    if (!reply.settled) timer = setTimeout(next, Math.max(0, LAYOUT_TICK_MS - (performance.now() - started)))
  }
  const first = session.reply()
  send(first)
  if (!first.settled) timer = setTimeout(next, LAYOUT_TICK_MS)
  return () => clearTimeout(timer)
}
