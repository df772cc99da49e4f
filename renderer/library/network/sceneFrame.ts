// How each node and edge looks in a frame, from the interaction state. Pure, so the drawing only applies it.
import type { CitationGraphNode, ResolvedLink } from "./citationGraph"
import type { NetworkTransform } from "./networkView"
import type { CitationSceneColors } from "./sceneColors"

export type CitationSceneState = {
  transform: NetworkTransform
  hover: CitationGraphNode | null
  selected: CitationGraphNode | null
  savedKeys: ReadonlySet<string>
}

export type NodeLook = { alpha: number; tint: number; ring: boolean; label: boolean }

const DIMMED_ALPHA = 0.2
const ZOOM_SHOWING_ALL_LABELS = 1.4

/// `neighbours` holds the hovered node and the nodes linked to it (empty without a hover).
export function nodeLook(
  node: CitationGraphNode,
  state: CitationSceneState,
  neighbours: ReadonlySet<string>,
  colors: CitationSceneColors,
): NodeLook {
  const dimmed = state.hover !== null && !neighbours.has(node.id)
  const saved = node.inLibrary === true || (node.citation !== undefined && state.savedKeys.has(node.citation.key))
  const tint = node.kind === "paper" ? colors.accent : saved ? colors.saved : colors.venue[node.venueType]
  const label =
    !dimmed && (node.kind === "paper" || state.transform.k > ZOOM_SHOWING_ALL_LABELS || neighbours.has(node.id))
  return { alpha: dimmed ? DIMMED_ALPHA : 1, tint, ring: node === state.selected, label }
}

export type EdgeStyle = "incident" | "faded" | "plain"

export const EDGE_STYLES: Record<EdgeStyle, { width: number; alpha: number }> = {
  incident: { width: 1.4, alpha: 0.85 },
  faded: { width: 0.8, alpha: 0.08 },
  plain: { width: 0.8, alpha: 0.4 },
}

export function edgeStyle(link: ResolvedLink, hover: CitationGraphNode | null): EdgeStyle {
  if (!hover) return "plain"
  return link.source === hover || link.target === hover ? "incident" : "faded"
}
