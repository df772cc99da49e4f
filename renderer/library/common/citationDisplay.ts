// Common citations as the engine answers them, and the display helpers shared by the list and the network.

/// A work cited by two or more of the user's papers (keys as on the wire).
export type CommonCitation = {
  key: string
  title: string | null
  authors: string[]
  year: number | null
  venue: string | null
  doi: string | null
  openalex_id: string | null
  cited_by_count: number | null
  citing_paper_ids: string[]
  citing_paper_titles: string[]
  in_local_library: boolean
}

/// The record the Library's save handler takes for a work that is not in the library yet.
export type EngineCitedWork = {
  citing_paper_id: string
  position: number
  openalex_id: string | null
  doi: string | null
  title: string | null
  authors: string[]
  year: number | null
  venue: string | null
  cited_by_count: number | null
}

const DOI_RESOLVER = "https://doi.org/"
const OPENALEX_RECORD = "https://openalex.org/"

const textOrNull = (value: unknown) => (typeof value === "string" ? value : null)
const integerOrNull = (value: unknown) => (typeof value === "number" && Number.isInteger(value) ? value : null)
const textList = (value: unknown) =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : []

/// One reply element, with every member checked: the engine is outside the renderer.
export function toCommonCitation(record: Record<string, unknown>): CommonCitation {
  return {
    key: textOrNull(record.key) ?? "",
    title: textOrNull(record.title),
    authors: textList(record.authors),
    year: integerOrNull(record.year),
    venue: textOrNull(record.venue),
    doi: textOrNull(record.doi),
    openalex_id: textOrNull(record.openalex_id),
    cited_by_count: integerOrNull(record.cited_by_count),
    citing_paper_ids: textList(record.citing_paper_ids),
    citing_paper_titles: textList(record.citing_paper_titles),
    in_local_library: record.in_local_library === true,
  }
}

export const citationTitle = (citation: Pick<CommonCitation, "title">) => (citation.title ?? "").trim()

/// "A, B, C et al." from the non-blank names; nothing for none.
export function formatAuthorList(authors: readonly string[], limit = 3): string {
  const names = authors.map((name) => name.trim()).filter(Boolean)
  if (names.length === 0) return ""
  const shown = names.slice(0, limit).join(", ")
  return names.length > limit ? shown + " et al." : shown
}

/// Venue, authors and year, leaving out the empty ones (a year of 0 is no year).
export function citationMetaParts(citation: Pick<CommonCitation, "venue" | "authors" | "year">): string[] {
  const year = citation.year ? String(citation.year) : ""
  return [(citation.venue ?? "").trim(), formatAuthorList(citation.authors), year].filter(Boolean)
}

/// The bare DOI: no resolver address, no "doi:" prefix; empty for none.
export function normalizeDoi(doi: string | null | undefined): string {
  return (doi ?? "")
    .trim()
    .replace(/^https?:\/\/(dx\.)?doi\.org\//i, "")
    .replace(/^doi:\s*/i, "")
}

/// The resolver page of a DOI in any stored form (bare, "doi:", a resolver address); none for none.
export function doiUrl(doi: string | null | undefined): string | null {
  const bare = normalizeDoi(doi)
  return bare ? DOI_RESOLVER + encodeURIComponent(bare).replace(/%2F/g, "/") : null
}

export type CitationLink = { href: string; label: "DOI" | "OpenAlex"; title: string }

/// The DOI's resolver page, else the OpenAlex record, else none.
export function citationExternalLink(citation: Pick<CommonCitation, "doi" | "openalex_id">): CitationLink | null {
  const doi = normalizeDoi(citation.doi)
  // A DOI may hold "#" or "?", which would end the resolver's path.
  if (doi) return { href: doiUrl(doi)!, label: "DOI", title: "Open DOI " + doi }
  const openalex = (citation.openalex_id ?? "").trim()
  if (!openalex) return null
  const href = /^https?:\/\//i.test(openalex) ? openalex : OPENALEX_RECORD + openalex
  return { href, label: "OpenAlex", title: "Open OpenAlex record" }
}

export function commonToCitedWork(citation: CommonCitation): EngineCitedWork {
  return {
    citing_paper_id: "",
    position: 0,
    openalex_id: citation.openalex_id ?? null,
    doi: citation.doi ?? null,
    title: citation.title ?? null,
    authors: citation.authors ?? [],
    year: citation.year ?? null,
    venue: citation.venue ?? null,
    cited_by_count: citation.cited_by_count ?? null,
  }
}
