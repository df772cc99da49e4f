// The Library's filter record, its predicates and the texts of its menu and chips.
import { LIBRARY_PAPER_TYPES, type LibraryPaper, type LibraryPaperType } from "../core/engine/libraryPaper"
import { userCollator } from "../core/kit/collation"

export type YesNo = "any" | "yes" | "no"
export type YearFilter = "any" | "1y" | "5y" | "10y" | "custom"
export type LibraryFilters = {
  year: YearFilter
  customYears: { from: string; to: string }
  types: LibraryPaperType[]
  tags: string[]
  pdf: YesNo
  read: YesNo
  doi: YesNo
  openAccess: boolean
  citedInDrafts: boolean
}
export type LibraryFilterKey = Exclude<keyof LibraryFilters, "customYears">

export const DEFAULT_LIBRARY_FILTERS: LibraryFilters = {
  year: "any",
  customYears: { from: "", to: "" },
  types: [],
  tags: [],
  pdf: "any",
  read: "any",
  doi: "any",
  openAccess: false,
  citedInDrafts: false,
}

export const LIBRARY_FILTER_KEYS: { key: LibraryFilterKey; label: string }[] = [
  { key: "year", label: "Year" },
  { key: "types", label: "Type" },
  { key: "tags", label: "Tags" },
  { key: "pdf", label: "PDF" },
  { key: "read", label: "Read status" },
  { key: "doi", label: "DOI" },
  { key: "openAccess", label: "Open access" },
  { key: "citedInDrafts", label: "Cited in my drafts" },
]

export const YEAR_FILTER_PRESETS: { value: YearFilter; label: string }[] = [
  { value: "any", label: "Anytime" },
  { value: "1y", label: "Last year" },
  { value: "5y", label: "Last 5 years" },
  { value: "10y", label: "Last 10 years" },
  { value: "custom", label: "Custom range…" },
]

export const YES_NO_LABELS = {
  pdf: ["Has PDF", "No PDF"],
  read: ["Read", "Unread"],
  doi: ["Has DOI", "No DOI"],
} as const

const bound = (text: string) => Number(text.trim()) || 0 // Empty or 0: no bound.
const yesNo = (choice: YesNo, value: boolean) => choice === "any" || (choice === "yes") === value

export function applyLibraryFilters(
  papers: readonly LibraryPaper[],
  filters: LibraryFilters,
  currentYear: number,
): LibraryPaper[] {
  const from = bound(filters.customYears.from)
  const to = bound(filters.customYears.to)
  const span = { "1y": 1, "5y": 5, "10y": 10 } as const
  return papers.filter((paper) => {
    if (filters.year !== "any") {
      if (!paper.year) return false
      if (filters.year === "custom") {
        if ((from && paper.year < from) || (to && paper.year > to)) return false
      } else if (paper.year < currentYear - span[filters.year]) return false
    }
    if (filters.types.length && !filters.types.includes(paper.type)) return false
    if (filters.tags.length && !paper.tags.some((tag) => filters.tags.includes(tag))) return false
    return (
      yesNo(filters.pdf, paper.pdf) &&
      yesNo(filters.read, paper.read) &&
      yesNo(filters.doi, paper.doi !== "") &&
      (!filters.openAccess || !!paper.openAccessUrl) &&
      (!filters.citedInDrafts || paper.citedIn > 0)
    )
  })
}

const isActive = (filters: LibraryFilters, key: LibraryFilterKey) => {
  const value = filters[key]
  return Array.isArray(value) ? value.length > 0 : value !== DEFAULT_LIBRARY_FILTERS[key]
}

export const countActiveFilters = (filters: LibraryFilters) =>
  LIBRARY_FILTER_KEYS.filter(({ key }) => isActive(filters, key)).length

export function removeLibraryFilter(filters: LibraryFilters, key: LibraryFilterKey): LibraryFilters {
  const cleared = { ...filters, [key]: DEFAULT_LIBRARY_FILTERS[key] }
  return key === "year" ? { ...cleared, customYears: { from: "", to: "" } } : cleared
}

export function yearFilterLabel(year: YearFilter, custom: { from: string; to: string }): string {
  if (year !== "custom") return YEAR_FILTER_PRESETS.find((preset) => preset.value === year)!.label
  const [from, to] = [custom.from.trim(), custom.to.trim()]
  if (from && to) return `${from}–${to}`
  if (from) return "Since " + from
  if (to) return "Until " + to
  return "Custom range"
}

/// Digits only, at most four.
export const customYearInput = (typed: string) => typed.replace(/\D/g, "").slice(0, 4)

export function libraryFilterSummary(filters: LibraryFilters, key: LibraryFilterKey): string {
  switch (key) {
    case "year":
      return filters.year === "any" ? "" : yearFilterLabel(filters.year, filters.customYears)
    case "types":
      return filters.types.length > 1 ? `${filters.types.length} types` : (filters.types[0] ?? "")
    case "tags":
      return filters.tags.length > 1 ? `${filters.tags.length} tags` : (filters.tags[0] ?? "")
    case "pdf":
    case "read":
    case "doi": {
      const choice = filters[key]
      return choice === "any" ? "" : YES_NO_LABELS[key][choice === "yes" ? 0 : 1]
    }
    case "openAccess":
    case "citedInDrafts":
      return ""
    default: {
      const never: never = key
      return never
    }
  }
}

export function libraryFilterChips(filters: LibraryFilters): { key: LibraryFilterKey; label: string }[] {
  const chips: { key: LibraryFilterKey; label: string }[] = []
  if (filters.year !== "any") chips.push({ key: "year", label: yearFilterLabel(filters.year, filters.customYears) })
  if (filters.types.length) chips.push({ key: "types", label: "Type: " + filters.types.join(", ") })
  if (filters.tags.length) chips.push({ key: "tags", label: "Tags: " + filters.tags.join(", ") })
  for (const key of ["pdf", "read", "doi"] as const)
    if (filters[key] !== "any") chips.push({ key, label: YES_NO_LABELS[key][filters[key] === "yes" ? 0 : 1] })
  if (filters.openAccess) chips.push({ key: "openAccess", label: "Open access" })
  if (filters.citedInDrafts) chips.push({ key: "citedInDrafts", label: "Cited in my drafts" })
  return chips
}

export function collectLibraryTags(papers: readonly LibraryPaper[]): string[] {
  const tags = new Set(papers.flatMap((paper) => paper.tags).filter(Boolean))
  return [...tags].sort(userCollator({ sensitivity: "base" }).compare)
}

export { LIBRARY_PAPER_TYPES }
