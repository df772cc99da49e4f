// The citation network drawn with pixi.js: one world container (pan and zoom) over the edges and one container
// per node. Display objects are built once per graph; each frame only moves, tints and shows them. Edges are thin
// sprites of one white texture rather than a stroked path: thousands of them batch into a few draw calls, and a
// frame whose positions and hover did not change leaves them as they are, so panning a settled network costs
// only the world's transform.
import "pixi.js/unsafe-eval" // The page's script policy forbids eval; this swaps pixi's generated code for plain.
import { Application, Container, Graphics, Sprite, Text, Texture } from "pixi.js"
import { neighbourIds, nodeRadius, truncateLabel, type CitationGraphNode, type ResolvedLink } from "./citationGraph"
import { readSceneColors, type CitationSceneColors } from "./sceneColors"
import { EDGE_STYLES, edgeStyle, nodeLook, type CitationSceneState } from "./sceneFrame"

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
type EdgeView = { link: ResolvedLink; sprite: Sprite }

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
  const nodeLayer = new Container()
  world.addChild(edgeLayer, nodeLayer)
  app.stage.addChild(world)
  // The network reads the canvas's pointer events itself; pixi's own hit testing would walk every node per move.
  app.stage.eventMode = "none"
  app.stage.interactiveChildren = false
  const texture = nodeTexture()

  let colors = readDocumentColors()
  let views: NodeView[] = []
  let edgeViews: EdgeView[] = []
  let links: readonly ResolvedLink[] = []
  let state: CitationSceneState | null = null
  // What the edges were last drawn from.
  let drawnPositions = new Float64Array(0)
  let drawnHover: CitationGraphNode | null | undefined = undefined
  let drawnZoom = NaN
  let drawnSelected: CitationGraphNode | null | undefined = undefined
  let drawnSaved: ReadonlySet<string> | undefined = undefined
  let cached = false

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

  function edgeSprite(link: ResolvedLink): EdgeView {
    const sprite = new Sprite(Texture.WHITE)
    sprite.anchor.set(0, 0.5)
    edgeLayer.addChild(sprite)
    return { link, sprite }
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

  function drawEdges(hover: CitationGraphNode | null) {
    const side = Texture.WHITE.width
    for (const { link, sprite } of edgeViews) {
      const { source, target } = link
      const dx = (target.x ?? 0) - (source.x ?? 0)
      const dy = (target.y ?? 0) - (source.y ?? 0)
      const style = edgeStyle(link, hover)
      const { width, alpha } = EDGE_STYLES[style]
      sprite.position.set(source.x ?? 0, source.y ?? 0)
      sprite.rotation = Math.atan2(dy, dx)
      sprite.scale.set(Math.hypot(dx, dy) / side, width / side)
      sprite.tint = style === "incident" ? colors.accent : colors.edge
      sprite.alpha = alpha
    }
  }

  // Only at or below natural size, where the texture is at least as sharp as the live drawing, and only while
  // the network fits a texture every GPU can hold (measured once per settled look, not every frame).
  let cacheRefused = false
  function cacheWorld(on: boolean) {
    if (!on) cacheRefused = false
    if (cached === on || cacheRefused) return
    if (on) {
      const bounds = world.getLocalBounds()
      cacheRefused = Math.max(bounds.width, bounds.height) * app.renderer.resolution > MAX_CACHE_SIDE
      if (cacheRefused) return
    }
    world.cacheAsTexture(on && { antialias: true })
    cached = on
  }

  function drawFrame() {
    const current = state
    if (!current) return
    const { x, y, k } = current.transform
    world.position.set(x, y)
    world.scale.set(k)
    const moved = nodesMoved()
    const edgesChanged = moved || current.hover !== drawnHover
    if (edgesChanged) drawEdges(current.hover)
    drawnHover = current.hover
    const looksChanged =
      edgesChanged || k !== drawnZoom || current.selected !== drawnSelected || current.savedKeys !== drawnSaved
    drawnZoom = k
    drawnSelected = current.selected
    drawnSaved = current.savedKeys
    // A settled network is kept as one texture, so panning it draws a single quad rather than thousands of
    // sprites; anything that changes how it looks draws it live again.
    cacheWorld(!looksChanged && k <= 1)
    if (!looksChanged) return
    const neighbours = neighbourIds(current.hover, links)
    for (const view of views) {
      const look = nodeLook(view.node, current, neighbours, colors)
      if (moved) view.container.position.set(view.node.x ?? 0, view.node.y ?? 0)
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
      for (const edge of edgeViews) edge.sprite.destroy()
      colors = readDocumentColors()
      views = nodes.map(viewOf)
      for (const view of views) nodeLayer.addChild(view.container)
      links = nextLinks
      edgeViews = links.map(edgeSprite)
      drawnPositions = new Float64Array(0)
      drawnHover = undefined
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
