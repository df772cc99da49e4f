// The citation network as nodes and links: the user's papers, the works they cite in common, and one link per
// citation. Pure: the layout and the scene move and draw these same objects.
import { citationTitle, type CommonCitation } from "../common/citationDisplay"
import { classifyCitationVenue, type CitationVenueType } from "./citationVenue"

export type CitationGraphNode = {
  id: string
  label: string
  kind: "paper" | "cited"
  degree: number
  venueType: CitationVenueType
  citedByCount: number
  year?: number | null
  inLibrary?: boolean
  citation?: CommonCitation
  // Written by the force simulation.
  x?: number
  y?: number
  vx?: number
  vy?: number
}

/// Ends are ids before the layout resolves them to the node objects.
export type CitationGraphLink<End = string> = { source: End; target: End }
export type ResolvedLink = CitationGraphLink<CitationGraphNode>

export type CitationGraph = { nodes: CitationGraphNode[]; links: CitationGraphLink[] }

export const CITED_ID_PREFIX = "cited:"

/// Papers in the order first met, then the cited works in list order: the scene draws later nodes on top.
export function buildCitationGraph(citations: readonly CommonCitation[]): CitationGraph {
  const papers = new Map<string, CitationGraphNode>()
  const cited: CitationGraphNode[] = []
  const links: CitationGraphLink[] = []
  for (const citation of citations) {
    const label = citationTitle(citation)
    if (!label) continue // A work without a title is never shown.
    const id = CITED_ID_PREFIX + citation.key
    cited.push({
      id,
      label,
      kind: "cited",
      degree: citation.citing_paper_ids.length,
      venueType: classifyCitationVenue(citation.venue),
      citedByCount: citation.cited_by_count ?? 0,
      year: citation.year,
      inLibrary: citation.in_local_library,
      citation,
    })
    citation.citing_paper_ids.forEach((paperId, position) => {
      const paper = papers.get(paperId)
      if (paper) paper.degree += 1
      else
        papers.set(paperId, {
          id: paperId,
          label: citation.citing_paper_titles[position]?.trim() || paperId,
          kind: "paper",
          degree: 1,
          venueType: "unknown",
          citedByCount: 0,
        })
      links.push({ source: paperId, target: id })
    })
  }
  return { nodes: [...papers.values(), ...cited], links }
}

/// Links with both ends among the nodes, their ends replaced by the node objects; the others are dropped.
export function resolveLinks(nodes: readonly CitationGraphNode[], links: readonly CitationGraphLink[]): ResolvedLink[] {
  const byId = new Map(nodes.map((node) => [node.id, node]))
  const resolved: ResolvedLink[] = []
  for (const link of links) {
    const source = byId.get(link.source)
    const target = byId.get(link.target)
    if (source && target) resolved.push({ source, target })
  }
  return resolved
}

/// Radius in graph units: papers are fixed, cited works grow with how many papers cite them.
export function nodeRadius(node: Pick<CitationGraphNode, "kind" | "degree">): number {
  return node.kind === "paper" ? 8 : Math.min(5 + 1.6 * node.degree, 14)
}

export function truncateLabel(text: string, limit: number): string {
  return text.length > limit ? text.slice(0, limit - 1) + "…" : text
}

/// The node and every node a link joins to it; empty without a node.
export function neighbourIds(node: CitationGraphNode | null | undefined, links: readonly ResolvedLink[]): Set<string> {
  const ids = new Set<string>()
  if (!node) return ids
  ids.add(node.id)
  for (const { source, target } of links) {
    if (source === node || source.id === node.id) ids.add(target.id)
    else if (target === node || target.id === node.id) ids.add(source.id)
  }
  return ids
}
