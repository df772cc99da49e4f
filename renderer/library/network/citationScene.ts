// The citation network drawn with pixi.js: one world container (pan and zoom) over an edge drawing and one
// container per node. Display objects are built once per graph; each frame only moves, tints and shows them.
import "pixi.js/unsafe-eval" // The page's script policy forbids eval; this swaps pixi's generated code for plain.
import { Application, Container, Graphics, Sprite, Text, Texture } from "pixi.js"
import { neighbourIds, nodeRadius, truncateLabel, type CitationGraphNode, type ResolvedLink } from "./citationGraph"
import { readSceneColors, type CitationSceneColors } from "./sceneColors"
import { EDGE_STYLES, edgeStyle, nodeLook, type CitationSceneState, type EdgeStyle } from "./sceneFrame"

export type CitationScene = {
  canvas: HTMLCanvasElement
  setGraph: (nodes: readonly CitationGraphNode[], links: readonly ResolvedLink[]) => void
  setState: (state: CitationSceneState) => void
  destroy: () => void
}

const TEXTURE_SIZE = 64
const TEXTURE_RADIUS = 31
const LABEL_LENGTH = 30
const LABEL_STYLE = { fontFamily: "-apple-system, system-ui, sans-serif", fontSize: 10, fontWeight: "400" } as const

type NodeView = { node: CitationGraphNode; container: Container; core: Sprite; label: Text; ring: Graphics | null }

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

  const world = new Container()
  const edges = new Graphics()
  const nodeLayer = new Container()
  world.addChild(edges, nodeLayer)
  app.stage.addChild(world)
  const texture = nodeTexture()

  let colors = readDocumentColors()
  let views: NodeView[] = []
  let links: readonly ResolvedLink[] = []
  let state: CitationSceneState | null = null

  function viewOf(node: CitationGraphNode): NodeView {
    const radius = nodeRadius(node)
    const container = new Container()
    const core = new Sprite(texture)
    core.anchor.set(0.5)
    core.scale.set(radius / TEXTURE_RADIUS)
    const label = new Text({
      text: truncateLabel(node.label, LABEL_LENGTH),
      style: { ...LABEL_STYLE, fill: colors.label },
    })
    label.alpha = 0.82
    label.anchor.set(0.5, 0)
    label.position.set(0, radius + 4)
    label.visible = false
    container.addChild(core, label)
    return { node, container, core, label, ring: null }
  }

  // Only a selected node needs its ring, so it is made on first selection, below the label.
  function showRing(view: NodeView, shown: boolean) {
    if (!shown && !view.ring) return
    if (!view.ring) {
      view.ring = new Graphics().circle(0, 0, nodeRadius(view.node) + 2.5).stroke({ width: 1.6, color: colors.accent })
      view.container.addChildAt(view.ring, 1)
    }
    view.ring.visible = shown
  }

  function drawEdges(current: CitationSceneState) {
    edges.clear()
    const groups: Record<EdgeStyle, ResolvedLink[]> = { plain: [], faded: [], incident: [] }
    for (const link of links) groups[edgeStyle(link, current.hover)].push(link)
    // One path per style, stroked once: far cheaper than a stroke per edge. Incident edges go on top.
    for (const style of ["plain", "faded", "incident"] as const) {
      if (groups[style].length === 0) continue
      for (const { source, target } of groups[style])
        edges.moveTo(source.x ?? 0, source.y ?? 0).lineTo(target.x ?? 0, target.y ?? 0)
      const color = style === "incident" ? colors.accent : colors.edge
      edges.stroke({ ...EDGE_STYLES[style], color })
    }
  }

  function drawFrame() {
    const current = state
    if (!current) return
    const { x, y, k } = current.transform
    world.position.set(x, y)
    world.scale.set(k)
    const neighbours = neighbourIds(current.hover, links)
    drawEdges(current)
    for (const view of views) {
      const look = nodeLook(view.node, current, neighbours, colors)
      view.container.position.set(view.node.x ?? 0, view.node.y ?? 0)
      view.container.alpha = look.alpha
      view.core.tint = look.tint
      showRing(view, look.ring)
      view.label.visible = look.label
      if (look.label) view.label.scale.set(1 / k)
    }
  }
  app.ticker.add(drawFrame)

  return {
    canvas,
    setGraph(nodes, nextLinks) {
      for (const view of views) view.container.destroy({ children: true })
      colors = readDocumentColors()
      views = nodes.map(viewOf)
      for (const view of views) nodeLayer.addChild(view.container)
      links = nextLinks
    },
    setState(next) {
      state = next
    },
    destroy() {
      app.ticker.remove(drawFrame)
      state = null
      app.destroy({ removeView: true }, { children: true })
      texture.destroy(true)
    },
  }
}
