// The Library table's columns, its remembered sort and the texts of its cells.
import type { LibraryPaper } from "../core/engine/libraryPaper"
import { userCollator } from "../core/kit/collation"

export const LIBRARY_COLUMNS = [
  { key: "pdf", label: "PDF" },
  { key: "authors", label: "Authors" },
  { key: "year", label: "Year" },
  { key: "venue", label: "Venue" },
  { key: "type", label: "Type" },
  { key: "citations", label: "Cited by" },
  { key: "dateAdded", label: "Added" },
] as const
export type LibraryColumnKey = (typeof LIBRARY_COLUMNS)[number]["key"]
export type LibraryColumnVisibility = Record<LibraryColumnKey, boolean>
export const DEFAULT_LIBRARY_COLUMNS: LibraryColumnVisibility = {
  pdf: true,
  authors: true,
  year: true,
  venue: true,
  type: true,
  citations: false,
  dateAdded: false,
}

export type SortableKey = "title" | "authors" | "year" | "venue" | "type" | "citations" | "dateAdded"
export type LibrarySort = "relevance" | `${SortableKey}-${"asc" | "desc"}`

const SORT_PATTERN = /^(title|authors|year|venue|type|citations|dateAdded)-(asc|desc)$/

/// Only "relevance" or a whole "<column>-<asc|desc>" is a sort; anything else reads as "relevance".
export function parseLibrarySort(stored: string | null | undefined): LibrarySort {
  if (stored === "relevance" || (stored && SORT_PATTERN.test(stored))) return stored as LibrarySort
  return "relevance"
}

/// A stored JSON object laid over the defaults; anything unreadable gives the defaults.
export function parseLibraryColumns(stored: string | null | undefined): LibraryColumnVisibility {
  try {
    const value: any = stored ? JSON.parse(stored) : null
    if (!value || typeof value !== "object" || Array.isArray(value)) return { ...DEFAULT_LIBRARY_COLUMNS }
    const columns = { ...DEFAULT_LIBRARY_COLUMNS }
    for (const { key } of LIBRARY_COLUMNS) if (typeof value[key] === "boolean") columns[key] = value[key]
    return columns
  } catch {
    return { ...DEFAULT_LIBRARY_COLUMNS }
  }
}

/// Ascending, then descending, then back to relevance.
export function nextLibrarySort(current: LibrarySort, column: SortableKey): LibrarySort {
  if (current === `${column}-asc`) return `${column}-desc`
  if (current === `${column}-desc`) return "relevance"
  return `${column}-asc`
}

const collator = () => userCollator({ sensitivity: "base" })

/// A sorted copy; unknown values (0, missing, empty) last in both directions, ties keep their order.
export function sortLibraryPapers(papers: readonly LibraryPaper[], sort: LibrarySort): LibraryPaper[] {
  if (sort === "relevance") return [...papers]
  const [column, direction] = sort.split("-") as [SortableKey, "asc" | "desc"]
  const factor = direction === "asc" ? 1 : -1
  if (column === "year" || column === "citations") {
    const value = (paper: LibraryPaper) => paper[column] || 0
    return [...papers].sort((a, b) => {
      const [x, y] = [value(a), value(b)]
      if (!x || !y) return !x && !y ? 0 : !x ? 1 : -1
      return (x - y) * factor
    })
  }
  const compare = collator().compare
  const value = (paper: LibraryPaper) => String(paper[column] ?? "")
  return [...papers].sort((a, b) => {
    const [x, y] = [value(a), value(b)]
    if (!x || !y) return !x && !y ? 0 : !x ? 1 : -1
    return compare(x, y) * factor
  })
}

// Beside an open detail pane, with every column shown, the rows still fit the table and Title (with its "No DOI" pill)
// and Authors stay readable: the fixed columns are only as wide as their headings and values need, and Venue gives way
// first. Cited by never holds more than "12.3M", so its heading sets its width; sorted, the arrow needs more.
const WIDTHS = {
  pdf: "40px",
  title: "minmax(168px,3fr)",
  authors: "minmax(80px,1.5fr)",
  year: "44px",
  venue: "minmax(0,2fr)",
  type: "72px",
  citations: "56px",
  dateAdded: "92px",
  menu: "17px",
} as const
const SORTED_CITATIONS = "72px"

const ORDER = ["pdf", "title", "authors", "year", "venue", "type", "citations", "dateAdded"] as const
const shownTracks = (columns: LibraryColumnVisibility, sort: LibrarySort) => [
  ...ORDER.filter((key) => key === "title" || columns[key]).map((key) =>
    key === "citations" && sort.startsWith("citations-") ? SORTED_CITATIONS : WIDTHS[key],
  ),
  WIDTHS.menu,
]

export function libraryGridTemplate(columns: LibraryColumnVisibility, sort: LibrarySort = "relevance"): string {
  return shownTracks(columns, sort).join(" ")
}

export function formatCitationCount(count: number): string {
  if (count < 1000) return String(count)
  if (count < 1_000_000) return (count / 1000).toFixed(count < 10_000 ? 1 : 0) + "k"
  return (count / 1_000_000).toFixed(1) + "M"
}

/// The engine's "YYYY-MM-DD HH:MM:SS" is UTC; a text with a "T" is read as it is.
export function parseEngineDate(text: string | undefined): Date | undefined {
  if (!text) return undefined
  const date = new Date(text.includes("T") ? text : text.replace(" ", "T") + "Z")
  return Number.isNaN(date.getTime()) ? undefined : date
}
