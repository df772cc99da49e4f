// The manuscript's bibliography and the panel's texts, from the engine's records.
import type { LibraryPaper } from "../../core/engine/libraryPaper"

export type LinkedReference = { paperId: string; title: string; year: number | null; citekey: string | null }

export type CitationSuggestion = {
  paper_id: string
  citekey?: string | null
  title: string
  strength: string
  why: string
}

// One event for both writers of references.bib: the library citing into a manuscript, and this panel.
export { BIB_SYNCED_EVENT } from "../../library/citeIntoManuscript"

const text = (value: unknown) => (typeof value === "string" ? value : "")

/// The linked references of the engine's manuscript evidence answer, in link order.
export function toLinkedReferences(answer: any): LinkedReference[] {
  const papers: any[] = Array.isArray(answer?.papers) ? answer.papers : []
  return papers
    .map(({ paper }) => ({
      paperId: text(paper?.paper_id),
      title: text(paper?.title),
      year: typeof paper?.year === "number" ? paper.year : null,
      citekey: text(paper?.citekey) || null,
    }))
    .filter((reference) => reference.paperId !== "")
}

/// "references.bib — 1 entry", "references.bib — 3 entries".
export function syncText(answer: any): string {
  const entries = Number(answer?.entries) || 0
  return `${text(answer?.rel_path)} — ${entries} ${entries === 1 ? "entry" : "entries"}`
}

/// The last word of the first comma-separated author, else "Unknown"; with " · " and the year when known.
export function paperByline(paper: Pick<LibraryPaper, "authors" | "year">): string {
  const first = paper.authors.split(",")[0]?.trim() ?? ""
  const surname = first.split(/\s+/).pop() || "Unknown"
  return paper.year ? `${surname} · ${paper.year}` : surname
}

export function toSuggestions(answer: any): CitationSuggestion[] {
  const list: any[] = Array.isArray(answer?.suggestions) ? answer.suggestions : []
  return list.map((s) => ({
    paper_id: text(s?.paper_id),
    citekey: text(s?.citekey) || null,
    title: text(s?.title),
    strength: text(s?.strength),
    why: text(s?.why),
  }))
}
