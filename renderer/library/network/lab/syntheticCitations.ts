// Made-up common citations of any size, the same for the same counts: the network's benchmark input.
import type { CommonCitation } from "../../common/citationDisplay"

const VENUES = ["Journal of Examples", "Proceedings of the Test Conference", "arXiv preprint", "Example Reports", null]

// A small seeded generator (mulberry32), so every run lays out the same graph.
function randomSource(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed)
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

/// `nodes` papers and cited works (one in five a paper) joined by `edges` citations, each work cited at least twice.
export function syntheticCitations(nodes: number, edges: number): CommonCitation[] {
  const random = randomSource(7)
  const paperCount = Math.max(2, Math.round(nodes / 5))
  const workCount = nodes - paperCount
  const citing: Set<number>[] = Array.from({ length: workCount }, () => new Set<number>())
  const cite = (work: number) => {
    const papers = citing[work]
    if (papers.size >= paperCount) return false
    let paper = Math.floor(random() * paperCount)
    while (papers.has(paper)) paper = (paper + 1) % paperCount
    papers.add(paper)
    return true
  }
  let made = 0
  for (let work = 0; work < workCount; work++) for (let i = 0; i < 2; i++) made += cite(work) ? 1 : 0
  const target = Math.min(edges, workCount * paperCount) // More would need a paper to cite a work twice.
  while (made < target) made += cite(Math.floor(random() ** 2 * workCount)) ? 1 : 0
  return citing.map((papers, work) => ({
    key: `work-${work}`,
    title: `Synthetic work ${work} on a recurring theme`,
    authors: ["A. Author", "B. Author"],
    year: 1990 + (work % 35),
    venue: VENUES[work % VENUES.length],
    doi: `10.5555/work.${work}`,
    openalex_id: null,
    cited_by_count: work % 500,
    citing_paper_ids: [...papers].map((paper) => `paper-${paper}`),
    citing_paper_titles: [...papers].map((paper) => `Synthetic paper ${paper}`),
    in_local_library: work % 17 === 0,
  }))
}
