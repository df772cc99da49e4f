// Pan, zoom and picking in the citation network: how screen points map to graph points and back. Pure.
import { nodeRadius, type CitationGraphNode } from "./citationGraph"

/// screen = graph × k + (x, y), relative to the canvas's top-left corner.
export type NetworkTransform = { x: number; y: number; k: number }
export const IDENTITY_TRANSFORM: NetworkTransform = { x: 0, y: 0, k: 1 }

export const NETWORK_HIT_SLOP = 3
export const NETWORK_DRAG_THRESHOLD = 3
export const NETWORK_ZOOM_MIN = 0.3
export const NETWORK_ZOOM_MAX = 4
const WHEEL_ZOOM_RATE = 0.002

export type Point = { x: number; y: number }
export type CanvasRect = { left: number; top: number }

export function graphPoint(transform: NetworkTransform, rect: CanvasRect, clientX: number, clientY: number): Point {
  return { x: (clientX - rect.left - transform.x) / transform.k, y: (clientY - rect.top - transform.y) / transform.k }
}

/// The topmost node (the last drawn) within its radius and the slop of the point; null for none.
export function hitTestNode(nodes: readonly CitationGraphNode[], point: Point): CitationGraphNode | null {
  for (let i = nodes.length - 1; i >= 0; i--) {
    const node = nodes[i]
    const dx = (node.x ?? 0) - point.x
    const dy = (node.y ?? 0) - point.y
    const reach = nodeRadius(node) + NETWORK_HIT_SLOP
    if (dx * dx + dy * dy <= reach * reach) return node
  }
  return null
}

/// Zooms by one wheel event, keeping the graph point under the pointer where it is.
export function zoomAt(
  transform: NetworkTransform,
  rect: CanvasRect,
  clientX: number,
  clientY: number,
  deltaY: number,
): NetworkTransform {
  const scale = Math.exp(-deltaY * WHEEL_ZOOM_RATE)
  const k = Math.min(NETWORK_ZOOM_MAX, Math.max(NETWORK_ZOOM_MIN, transform.k * scale))
  const px = clientX - rect.left
  const py = clientY - rect.top
  return { x: px - ((px - transform.x) / transform.k) * k, y: py - ((py - transform.y) / transform.k) * k, k }
}

/// A pointer press on the canvas, followed until release.
export type NetworkPress = {
  node: CitationGraphNode | null
  clientX: number
  clientY: number
  transform: NetworkTransform
  dragging: boolean
}

/// Every move pans; past the threshold the press no longer selects on release.
export function movePress(press: NetworkPress, clientX: number, clientY: number) {
  const dx = clientX - press.clientX
  const dy = clientY - press.clientY
  const transform = { ...press.transform, x: press.transform.x + dx, y: press.transform.y + dy }
  const dragging = press.dragging || Math.abs(dx) + Math.abs(dy) > NETWORK_DRAG_THRESHOLD
  return { press: dragging === press.dragging ? press : { ...press, dragging }, transform }
}

/// The selection after a release: a click selects a node, and clicking it again or empty space clears it.
export function selectionAfterRelease(
  press: NetworkPress,
  selected: CitationGraphNode | null,
): CitationGraphNode | null {
  if (press.dragging) return selected
  return press.node && press.node !== selected ? press.node : null
}
