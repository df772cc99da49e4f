// A library paper as the screens read it, made once from the engine's reference record.

export type LibraryPaper = {
  id: string
  title: string
  authors: string
  year?: number
  venue: string
  abstract: string
  pdf: boolean
}

export function toLibraryPaper(record: Record<string, unknown>): LibraryPaper {
  const authors = Array.isArray(record.authors) ? record.authors.filter((a): a is string => typeof a === "string") : []
  return {
    id: String(record.paper_id ?? ""),
    title: typeof record.title === "string" ? record.title : "",
    authors: authors.join(", "),
    year: typeof record.year === "number" ? record.year : undefined,
    venue: typeof record.venue === "string" ? record.venue : "",
    abstract: typeof record.abstract === "string" ? record.abstract : "",
    pdf: record.pdf_status === "stored",
  }
}

/// True for a blank query; else whether it occurs in the title, authors, venue or abstract.
export function matchesLibraryQuery(paper: LibraryPaper, query: string): boolean {
  const needle = query.trim().toLowerCase()
  if (!needle) return true
  return [paper.title, paper.authors, paper.venue, paper.abstract].some((field) => field.toLowerCase().includes(needle))
}
