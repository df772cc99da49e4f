// A library paper as the screens read it, made once from the engine's reference record.
import { readPaperLocalState } from "./paperLocalState"

export const LIBRARY_PAPER_TYPES = ["Journal", "Conference", "Preprint"] as const
export type LibraryPaperType = (typeof LIBRARY_PAPER_TYPES)[number]

export type LibraryPaper = {
  id: string
  title: string
  authors: string
  /** 0 when unknown. */
  year: number
  venue: string
  type: LibraryPaperType
  tags: string[]
  read: boolean
  /** How many of the user's manuscripts link the paper. */
  citedIn: number
  doi: string
  abstract: string
  pdf: boolean
  saved: boolean
  citekey?: string
  citations?: number
  openAccessUrl?: string
  indexStatus?: string
  /** Set when the paper's PDF gave search nothing: "none" (no text, a scan) or "unreadable". */
  textStatus?: string
  dateAdded?: string
}

const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined)
const integer = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isFinite(value) ? value : undefined

/// Plain substring tests, preprint words first: "Proceedings of the Workshop on arXiv Data" is a preprint.
export function classifyVenueType(venue: string | null | undefined): LibraryPaperType {
  const lower = (venue ?? "").toLowerCase()
  if (["arxiv", "biorxiv", "medrxiv", "preprint", "ssrn"].some((word) => lower.includes(word))) return "Preprint"
  const conference = [
    "conf",
    "proceedings",
    "symposium",
    "workshop",
    "neurips",
    "nips",
    "icml",
    "iclr",
    "acl",
    "emnlp",
    "cvpr",
    "aaai",
  ]
  if (conference.some((word) => lower.includes(word))) return "Conference"
  return "Journal"
}

/// Tags out, the common entities decoded ("&amp;" last, so "&amp;lt;" ends as "&lt;"), white space collapsed.
export function stripMarkup(html: string): string {
  // Most abstracts carry no markup: only the blanks need collapsing.
  if (!/[<&]/.test(html)) return html.replace(/\s+/g, " ").trim()
  return html
    .replace(/<\/?[A-Za-z][^>]*>/g, "")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&#39;|&apos;/g, "'")
    .replace(/&amp;/g, "&")
    .replace(/\s+/g, " ")
    .trim()
}

export function toLibraryPaper(record: Record<string, unknown>): LibraryPaper {
  const id = String(record.paper_id ?? "")
  const local = readPaperLocalState(id)
  const authors = Array.isArray(record.authors) ? record.authors.filter((a): a is string => typeof a === "string") : []
  const venue = text(record.venue) ?? ""
  const status = text(record.pdf_status)
  return {
    id,
    title: text(record.title) ?? "",
    authors: authors.join(", "),
    year: integer(record.year) ?? 0,
    venue,
    type: classifyVenueType(venue),
    tags: local.tags,
    read: local.read,
    citedIn: integer(record.manuscript_count) ?? 0,
    doi: text(record.doi) ?? "",
    abstract: stripMarkup(text(record.abstract) ?? ""),
    pdf: status !== undefined && status !== "missing",
    saved: true,
    citekey: text(record.citekey),
    citations: integer(record.cited_by_count),
    openAccessUrl: text(record.open_access_url),
    indexStatus: text(record.index_status),
    textStatus: text(record.text_status),
    dateAdded: text(record.created_at),
  }
}

/// What the Library says of a paper whose PDF gave search nothing, in the words indexing ended with; null otherwise.
export function unsearchableText(textStatus: string | undefined): string | null {
  if (textStatus === "none") return "No text found in this PDF (scanned?)"
  if (textStatus === "unreadable")
    return "The text of this PDF cannot be read: its fonts do not say which characters they show, so it cannot be searched"
  return null
}

/// The title as every list shows it: one without a title still needs a name.
export const paperTitle = (paper: Pick<LibraryPaper, "title">) => paper.title.trim() || "Untitled"

/// The body of `references.add` for a paper.
export function toReferenceInput(paper: LibraryPaper) {
  const orNull = (value: string) => (value ? value : null)
  return {
    paper_id: paper.id || null,
    title: paper.title,
    authors: paper.authors
      .split(",")
      .map((part) => part.trim())
      .filter(Boolean),
    year: paper.year === 0 ? null : paper.year,
    doi: orNull(paper.doi),
    abstract: orNull(paper.abstract),
    venue: orNull(paper.venue),
  }
}

/// A work a library paper cites, as a paper that can be saved into the library under a stable id.
export function citedWorkToPaper(work: Record<string, unknown>): LibraryPaper {
  const seed = text(work.openalex_id) || text(work.doi) || text(work.title) || `pos-${integer(work.position) ?? 0}`
  const authors = Array.isArray(work.authors) ? work.authors.filter((a): a is string => typeof a === "string") : []
  const venue = text(work.venue) ?? ""
  return {
    id: "cited-" + seed.replace(/[^A-Za-z0-9._-]+/g, "-"),
    title: text(work.title) ?? "",
    authors: authors.join(", "),
    year: integer(work.year) ?? 0,
    venue,
    type: classifyVenueType(venue),
    tags: [],
    read: false,
    citedIn: 0,
    doi: text(work.doi) ?? "",
    abstract: "",
    pdf: false,
    saved: true,
    citations: integer(work.cited_by_count),
  }
}

/// True for a blank query; else whether it occurs in the title, authors, venue or abstract.
export function matchesLibraryQuery(
  paper: Pick<LibraryPaper, "title" | "authors" | "venue" | "abstract">,
  query: string,
): boolean {
  const needle = query.trim().toLowerCase()
  if (!needle) return true
  return [paper.title, paper.authors, paper.venue, paper.abstract].some((field) =>
    (field ?? "").toLowerCase().includes(needle),
  )
}
