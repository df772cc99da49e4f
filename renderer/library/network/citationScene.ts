// The citation network drawn with pixi.js: one world container (pan and zoom) over the edges, the nodes and their
// labels. Display objects are built once per graph; each frame only moves, tints and shows them. Edges are quads
// in two meshes (those of the hovered node, and the rest), nodes are particles of one white disc: thousands of
// them are a few buffers, rewritten only in a frame whose positions or looks changed, so a moving layout costs a
// pass over the numbers and panning a settled network only the world's transform.
import "pixi.js/unsafe-eval" // The page's script policy forbids eval; this swaps pixi's generated code for plain.
import {
  Application,
  Container,
  Graphics,
  Mesh,
  MeshGeometry,
  Particle,
  ParticleContainer,
  Rectangle,
  Text,
  Texture,
} from "pixi.js"
import { neighbourIds, nodeRadius, truncateLabel, type CitationGraphNode, type ResolvedLink } from "./citationGraph"
import { readSceneColors, type CitationSceneColors } from "./sceneColors"
import { EDGE_STYLES, edgeStyle, nodeLook, type CitationSceneState } from "./sceneFrame"

export type CitationScene = {
  canvas: HTMLCanvasElement
  setGraph: (nodes: readonly CitationGraphNode[], links: readonly ResolvedLink[]) => void
  setState: (state: CitationSceneState) => void
  /// Runs first in every frame; answers whether the layout is still moving the nodes.
  onFrame: (hook: () => boolean) => void
  destroy: () => void
}

const TEXTURE_SIZE = 64
const TEXTURE_RADIUS = 31
const LABEL_LENGTH = 30
const LABEL_STYLE = { fontFamily: "-apple-system, system-ui, sans-serif", fontSize: 10, fontWeight: "400" } as const

/// A label is made the first time it shows: most works' labels show only zoomed in or next to the hover.
type NodeView = { node: CitationGraphNode; radius: number; core: Particle; label: Text | null }

/// Edges of one look as quads of one mesh: four corners a link, two triangles.
type EdgeMesh = { mesh: Mesh<MeshGeometry>; links: ResolvedLink[] }

function edgeMesh(): EdgeMesh {
  const geometry = new MeshGeometry({ positions: new Float32Array(8), indices: new Uint32Array(6) })
  const mesh = new Mesh({ geometry, texture: Texture.WHITE })
  return { mesh, links: [] }
}

function setEdgeLinks(edges: EdgeMesh, links: ResolvedLink[]) {
  edges.links = links
  const indices = new Uint32Array(links.length * 6)
  for (let i = 0; i < links.length; i++) indices.set([4 * i, 4 * i + 1, 4 * i + 2, 4 * i, 4 * i + 2, 4 * i + 3], 6 * i)
  const geometry = edges.mesh.geometry
  geometry.positions = new Float32Array(links.length * 8)
  geometry.uvs = new Float32Array(links.length * 8) // Every corner samples the white texture.
  geometry.indices = indices
  edges.mesh.visible = links.length > 0
}

/// The corners of each link's quad, `width` across, from where its nodes are now.
function placeEdges(edges: EdgeMesh, width: number) {
  const geometry = edges.mesh.geometry
  const corners = geometry.positions
  const half = width / 2
  // Every frame of a moving layout: plain stores, no array made per edge.
  edges.links.forEach(({ source, target }, i) => {
    const sx = source.x ?? 0
    const sy = source.y ?? 0
    const tx = target.x ?? 0
    const ty = target.y ?? 0
    const length = Math.hypot(tx - sx, ty - sy) || 1
    const nx = (-(ty - sy) / length) * half
    const ny = ((tx - sx) / length) * half
    const at = 8 * i
    corners[at] = sx + nx
    corners[at + 1] = sy + ny
    corners[at + 2] = tx + nx
    corners[at + 3] = ty + ny
    corners[at + 4] = tx - nx
    corners[at + 5] = ty - ny
    corners[at + 6] = sx - nx
    corners[at + 7] = sy - ny
  })
  geometry.getBuffer("aPosition").update()
}

// One white disc that every node tints and scales.
function nodeTexture(): Texture {
  const canvas = document.createElement("canvas")
  canvas.width = canvas.height = TEXTURE_SIZE
  const context = canvas.getContext("2d")!
  context.fillStyle = "#ffffff"
  context.beginPath()
  context.arc(TEXTURE_SIZE / 2, TEXTURE_SIZE / 2, TEXTURE_RADIUS, 0, 2 * Math.PI)
  context.fill()
  return Texture.from(canvas)
}

function readDocumentColors(): CitationSceneColors {
  const style = getComputedStyle(document.documentElement)
  return readSceneColors((property) => style.getPropertyValue(property))
}

const MAX_CACHE_SIDE = 4096

export async function createCitationScene(mount: HTMLElement): Promise<CitationScene> {
  const app = new Application()
  await app.init({
    resizeTo: mount,
    backgroundAlpha: 0,
    antialias: true,
    resolution: window.devicePixelRatio || 1,
    autoDensity: true,
    preference: "webgl",
  })
  const canvas = app.canvas
  Object.assign(canvas.style, { position: "absolute", inset: "0" })
  mount.appendChild(canvas)

  // A render group: moving and scaling it is one transform on the GPU, not a walk over every child.
  const world = new Container({ isRenderGroup: true })
  const edgeLayer = new Container()
  const texture = nodeTexture()
  // Positions change every frame of a moving layout; colours only with the looks, then `update` sends them.
  const nodeLayer = new ParticleContainer({
    texture,
    dynamicProperties: { position: true, vertex: false, rotation: false, uvs: false, color: false },
  })
  const ring = new Graphics()
  ring.visible = false
  const labelLayer = new Container()
  world.addChild(edgeLayer, nodeLayer, ring, labelLayer)
  app.stage.addChild(world)
  // The network reads the canvas's pointer events itself; pixi's own hit testing would walk every node per move.
  app.stage.eventMode = "none"
  app.stage.interactiveChildren = false

  let colors = readDocumentColors()
  let views: NodeView[] = []
  const restEdges = edgeMesh()
  const hoverEdges = edgeMesh()
  edgeLayer.addChild(restEdges.mesh, hoverEdges.mesh)
  let links: readonly ResolvedLink[] = []
  let state: CitationSceneState | null = null
  let frameHook: () => boolean = () => false
  // What the edges were last drawn from.
  let drawnPositions = new Float64Array(0)
  let drawnHover: CitationGraphNode | null | undefined = undefined
  let drawnZoom = NaN
  let drawnSelected: CitationGraphNode | null | undefined = undefined
  let drawnSaved: ReadonlySet<string> | undefined = undefined
  let cached = false

  // A label's texture is drawn text, the dearest thing to make: a graph laid out again (Refresh) takes over the
  // labels of the one before that read the same, in the same colour, in its first look; the rest go then.
  let spareLabels = new Map<string, Text[]>()
  function labelOf(view: NodeView): Text {
    const text = truncateLabel(view.node.label, LABEL_LENGTH)
    let label = spareLabels.get(text)?.pop()
    if (!label) {
      label = new Text({ text, style: { ...LABEL_STYLE, fill: colors.label } })
      label.alpha = 0.82
      label.anchor.set(0.5, 0)
    }
    labelLayer.addChild(label)
    return label
  }

  function viewOf(node: CitationGraphNode): NodeView {
    const radius = nodeRadius(node)
    const scale = radius / TEXTURE_RADIUS
    const core = new Particle({ texture, anchorX: 0.5, anchorY: 0.5, scaleX: scale, scaleY: scale })
    return { node, radius, core, label: null }
  }

  // A label hangs below its node, whatever the zoom.
  const placeLabel = (label: Text, { node, radius }: NodeView) =>
    label.position.set(node.x ?? 0, (node.y ?? 0) + radius + 4)

  // The one ring, around the selected node.
  function placeRing(selected: CitationGraphNode | null, restyled: boolean) {
    ring.visible = selected !== null
    if (!selected) return
    if (restyled)
      ring
        .clear()
        .circle(0, 0, nodeRadius(selected) + 2.5)
        .stroke({ width: 1.6, color: colors.accent })
    ring.position.set(selected.x ?? 0, selected.y ?? 0)
  }

  // The particles have no bounds of their own: the nodes' extent, for the cached texture's size.
  function boundNodes() {
    let left = Infinity
    let top = Infinity
    let right = -Infinity
    let bottom = -Infinity
    for (const { node, radius } of views) {
      left = Math.min(left, (node.x ?? 0) - radius)
      top = Math.min(top, (node.y ?? 0) - radius)
      right = Math.max(right, (node.x ?? 0) + radius)
      bottom = Math.max(bottom, (node.y ?? 0) + radius)
    }
    nodeLayer.boundsArea = views.length ? new Rectangle(left, top, right - left, bottom - top) : new Rectangle()
  }

  // Whether any node moved since the edges were last drawn; remembers the positions for the next look.
  function nodesMoved(): boolean {
    if (drawnPositions.length !== views.length * 2) drawnPositions = new Float64Array(views.length * 2).fill(NaN)
    let moved = false
    views.forEach(({ node }, i) => {
      const x = node.x ?? 0
      const y = node.y ?? 0
      if (drawnPositions[2 * i] !== x || drawnPositions[2 * i + 1] !== y) {
        drawnPositions[2 * i] = x
        drawnPositions[2 * i + 1] = y
        moved = true
      }
    })
    return moved
  }

  // A new hover sorts the edges again into its own and the rest; moved nodes only move the corners.
  function drawEdges(hover: CitationGraphNode | null, hoverChanged: boolean) {
    if (hoverChanged) {
      const incident = links.filter((link) => edgeStyle(link, hover) === "incident")
      setEdgeLinks(hoverEdges, incident)
      const own = new Set(incident)
      setEdgeLinks(restEdges, own.size ? links.filter((link) => !own.has(link)) : [...links])
      const rest = EDGE_STYLES[hover ? "faded" : "plain"]
      restEdges.mesh.tint = colors.edge
      restEdges.mesh.alpha = rest.alpha
      hoverEdges.mesh.tint = colors.accent
      hoverEdges.mesh.alpha = EDGE_STYLES.incident.alpha
    }
    placeEdges(restEdges, EDGE_STYLES[hover ? "faded" : "plain"].width)
    placeEdges(hoverEdges, EDGE_STYLES.incident.width)
  }

  // Still edges are kept as one texture: thousands of long quads are the most to fill in a frame, and the nodes
  // and labels over them are few draws. Only at or below natural size, where the texture is at least as sharp as
  // the live drawing, and only while they fit a texture every GPU can hold (measured once per still look).
  let cacheRefused = false
  function cacheEdges(on: boolean) {
    if (!on) cacheRefused = false
    if (cached === on || cacheRefused) return
    if (on) {
      const bounds = edgeLayer.getLocalBounds()
      cacheRefused = Math.max(bounds.width, bounds.height) * app.renderer.resolution > MAX_CACHE_SIDE
      if (cacheRefused) return
    }
    edgeLayer.cacheAsTexture(on && { antialias: true })
    cached = on
  }

  function drawFrame() {
    const moving = frameHook()
    const current = state
    if (!current) return
    const { x, y, k } = current.transform
    world.position.set(x, y)
    world.scale.set(k)
    const moved = nodesMoved()
    const hoverChanged = current.hover !== drawnHover
    if (moved || hoverChanged) drawEdges(current.hover, hoverChanged)
    drawnHover = current.hover
    const restyled =
      hoverChanged || k !== drawnZoom || current.selected !== drawnSelected || current.savedKeys !== drawnSaved
    drawnZoom = k
    drawnSelected = current.selected
    drawnSaved = current.savedKeys
    cacheEdges(!moving && !moved && !hoverChanged && k <= 1)
    if (moved) {
      for (const view of views) {
        view.core.x = view.node.x ?? 0
        view.core.y = view.node.y ?? 0
        if (view.label?.visible) placeLabel(view.label, view)
      }
      boundNodes()
    }
    if (moved || restyled) placeRing(current.selected, restyled)
    if (!restyled) return
    const neighbours = neighbourIds(current.hover, links)
    for (const view of views) {
      const look = nodeLook(view.node, current, neighbours, colors)
      view.core.alpha = look.alpha
      view.core.tint = look.tint
      if (look.ring) ring.alpha = look.alpha // Dimmed with its node under a hover elsewhere.
      if (look.label) {
        view.label ??= labelOf(view)
        view.label.visible = true
        view.label.scale.set(1 / k)
        placeLabel(view.label, view)
      } else if (view.label) view.label.visible = false
    }
    for (const unused of spareLabels.values()) for (const label of unused) label.destroy()
    spareLabels.clear()
    nodeLayer.update()
  }
  app.ticker.add(drawFrame)

  return {
    canvas,
    setGraph(nodes, nextLinks) {
      nodeLayer.removeParticles()
      labelLayer.removeChildren() // Taken again as they show, rather than moved one by one.
      const before = colors
      colors = readDocumentColors()
      for (const { label } of views) {
        if (!label) continue
        if (colors.label !== before.label) label.destroy()
        else if (spareLabels.has(label.text)) spareLabels.get(label.text)!.push(label)
        else spareLabels.set(label.text, [label])
      }
      views = nodes.map(viewOf)
      if (views.length) nodeLayer.addParticle(...views.map((view) => view.core))
      links = nextLinks
      drawnPositions = new Float64Array(0)
      drawnHover = undefined
      drawnZoom = NaN // The new nodes take their looks in the next frame.
    },
    setState(next) {
      state = next
    },
    onFrame(hook) {
      frameHook = hook
    },
    destroy() {
      app.ticker.remove(drawFrame)
      state = null
      for (const unused of spareLabels.values()) for (const label of unused) label.destroy()
      app.destroy({ removeView: true }, { children: true })
      texture.destroy(true)
    },
  }
}
