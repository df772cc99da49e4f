// Mounts the network's scene, lays the graph out and turns pointer and wheel input into pan, zoom, hover and
// selection. Interaction lives in a ref the canvas listeners read; React state holds only what the overlays show.
import { useCallback, useEffect, useRef, useState } from "react"
import { resolveLinks, type CitationGraph, type CitationGraphNode, type ResolvedLink } from "./citationGraph"
import type { CitationScene } from "./citationScene"
import { createLayoutRunner, type LayoutRunner } from "./layoutRunner"
import {
  applyMotions,
  FALLBACK_HEIGHT,
  FALLBACK_WIDTH,
  layoutRequest,
  nodeMotions,
  seedNodePositions,
  type LayoutReply,
} from "./networkLayout"
import {
  IDENTITY_TRANSFORM,
  graphPoint,
  hitTestNode,
  movePress,
  selectionAfterRelease,
  zoomAt,
  type NetworkPress,
  type NetworkTransform,
} from "./networkView"

type Loaded = { scene: CitationScene; runner: LayoutRunner }

type Interaction = {
  transform: NetworkTransform
  hover: CitationGraphNode | null
  selected: CitationGraphNode | null
  savedKeys: ReadonlySet<string>
  nodes: readonly CitationGraphNode[]
  links: ResolvedLink[]
  press: NetworkPress | null
}

/// The graph being laid out, and the latest positions the layout sent for it.
type Layout = {
  run: number
  graph: { nodes: CitationGraphNode[]; links: ResolvedLink[] } | null
  latest: LayoutReply | null
  settled: boolean
}

export function useCitationNetwork({ graph, savedKeys }: { graph: CitationGraph; savedKeys: ReadonlySet<string> }) {
  const mountRef = useRef<HTMLDivElement>(null)
  const [loaded, setLoaded] = useState<Loaded | null>(null)
  const [error, setError] = useState<string | null>(null)
  const [ready, setReady] = useState(false)
  const [selected, setSelectedNode] = useState<CitationGraphNode | null>(null)
  const live = useRef<Interaction>({
    transform: IDENTITY_TRANSFORM,
    hover: null,
    selected: null,
    savedKeys,
    nodes: [],
    links: [],
    press: null,
  })
  const layout = useRef<Layout>({ run: 0, graph: null, latest: null, settled: true })
  const sceneRef = useRef<CitationScene | null>(null)

  const sendState = useCallback(() => {
    const { transform, hover, selected, savedKeys } = live.current
    sceneRef.current?.setState({ transform, hover, selected, savedKeys })
  }, [])

  const setSelected = useCallback(
    (node: CitationGraphNode | null) => {
      live.current.selected = node
      setSelectedNode(node)
      sendState()
    },
    [sendState],
  )

  // Load the scene's chunk, create the scene and start the layout's worker once per mount.
  useEffect(() => {
    const mount = mountRef.current
    if (!mount) return
    let gone = false
    let unwire = () => {}
    const runner = createLayoutRunner(
      (reply) => {
        if (reply.run === layout.current.run) layout.current.latest = reply
      },
      (message) => gone || setError(message),
    )
    import("./citationScene")
      .then(async ({ createCitationScene }) => {
        const scene = await createCitationScene(mount)
        if (gone) return scene.destroy()
        sceneRef.current = scene
        unwire = wireInput(scene.canvas, live.current, sendState, setSelected)
        // Each frame takes the newest positions the layout sent, skipping any it had no time to draw.
        scene.onFrame(() => {
          const current = layout.current
          const reply = current.latest
          if (!reply || !current.graph) return !current.settled
          current.latest = null
          applyMotions(current.graph.nodes, reply.motions)
          if (live.current.nodes !== current.graph.nodes) {
            live.current.nodes = current.graph.nodes
            live.current.links = current.graph.links
            scene.setGraph(current.graph.nodes, current.graph.links)
            setReady(true)
          }
          current.settled = reply.settled
          mount.dataset.layout = reply.settled ? "settled" : "settling"
          return !reply.settled
        })
        setLoaded({ scene, runner })
      })
      .catch((failure: unknown) => {
        if (!gone) setError(failure instanceof Error ? failure.message : String(failure))
      })
    return () => {
      gone = true
      unwire()
      runner.dispose()
      sceneRef.current?.destroy()
      sceneRef.current = null
      setLoaded(null)
    }
  }, [sendState, setSelected])

  // Lay out each new graph, settling from the positions nodes already had; it shows once the first ones arrive.
  useEffect(() => {
    const mount = mountRef.current
    if (!loaded || !mount) return
    const width = mount.clientWidth || FALLBACK_WIDTH
    const height = mount.clientHeight || FALLBACK_HEIGHT
    const state = live.current
    const kept = seedNodePositions(graph.nodes, width, height, nodeMotions(state.nodes))
    const links = resolveLinks(graph.nodes, graph.links)
    const current = layout.current
    current.run++
    current.graph = { nodes: graph.nodes, links }
    current.latest = null
    current.settled = false
    mount.dataset.layout = "settling"
    loaded.runner.layout(layoutRequest(current.run, graph.nodes, links, width, height, kept))
    if (!kept) state.transform = IDENTITY_TRANSFORM
    // A selection outlives a refresh that still holds its node.
    const selectedId = state.selected?.id
    setSelected(graph.nodes.find((node) => node.id === selectedId) ?? null)
    return () => {
      current.run++ // Replies for this graph are ignored from now on.
      current.graph = null
      state.hover = null
    }
  }, [graph, loaded, setSelected])

  useEffect(() => {
    live.current.savedKeys = savedKeys
    sendState()
  }, [savedKeys, sendState])

  return { mountRef, selected, setSelected, ready, error }
}

/// Listens on the canvas; answers the function that stops listening.
function wireInput(
  canvas: HTMLCanvasElement,
  state: Interaction,
  sendState: () => void,
  setSelected: (node: CitationGraphNode | null) => void,
): () => void {
  const nodeAt = (event: PointerEvent) =>
    hitTestNode(state.nodes, graphPoint(state.transform, canvas.getBoundingClientRect(), event.clientX, event.clientY))

  const onDown = (event: PointerEvent) => {
    if (event.button !== 0) return // Only the main button pans and selects.
    canvas.setPointerCapture(event.pointerId)
    const { clientX, clientY } = event
    state.press = { node: nodeAt(event), clientX, clientY, transform: state.transform, dragging: false }
  }
  const onMove = (event: PointerEvent) => {
    if (state.press) {
      const moved = movePress(state.press, event.clientX, event.clientY)
      state.press = moved.press
      state.transform = moved.transform
    } else {
      state.hover = nodeAt(event)
      canvas.style.cursor = state.hover ? "pointer" : "grab"
    }
    sendState()
  }
  const onUp = (event: PointerEvent) => {
    const press = state.press
    if (!press) return
    if (canvas.hasPointerCapture(event.pointerId)) canvas.releasePointerCapture(event.pointerId)
    state.press = null
    const next = selectionAfterRelease(press, state.selected)
    if (next !== state.selected) setSelected(next)
  }
  const onCancel = () => void (state.press = null)
  // Leaving the canvas ends the hover's dimming; a captured drag keeps its pointer until release.
  const onLeave = () => {
    if (state.press || !state.hover) return
    state.hover = null
    sendState()
  }
  const onWheel = (event: WheelEvent) => {
    event.preventDefault()
    state.transform = zoomAt(
      state.transform,
      canvas.getBoundingClientRect(),
      event.clientX,
      event.clientY,
      event.deltaY,
    )
    sendState()
  }

  canvas.style.cursor = "grab"
  canvas.addEventListener("pointerdown", onDown)
  canvas.addEventListener("pointermove", onMove)
  canvas.addEventListener("pointerup", onUp)
  canvas.addEventListener("pointercancel", onCancel)
  canvas.addEventListener("pointerleave", onLeave)
  canvas.addEventListener("wheel", onWheel, { passive: false })
  return () => {
    canvas.removeEventListener("pointerdown", onDown)
    canvas.removeEventListener("pointermove", onMove)
    canvas.removeEventListener("pointerup", onUp)
    canvas.removeEventListener("pointercancel", onCancel)
    canvas.removeEventListener("pointerleave", onLeave)
    canvas.removeEventListener("wheel", onWheel)
  }
}
