// A library reference shown in a workspace tab: its label and the fields its abstract page reads.
import type { OpenDoc } from "../core/shell/sessionTabs"

export type ReferenceDoc = { id: string; title: string; authors: string; year: string; venue: string; abstract: string }

const text = (value: unknown) => (typeof value === "string" ? value : typeof value === "number" ? String(value) : "")

/// A reference record as the workspace reads it; null without an id.
export function toReferenceDoc(doc: OpenDoc | null): ReferenceDoc | null {
  const id = text(doc?.id) || text(doc?.paper_id)
  if (!doc || !id) return null
  const year = text(doc.year)
  return {
    id,
    title: text(doc.title),
    authors: text(doc.authors),
    year: year === "0" ? "" : year,
    venue: text(doc.venue),
    abstract: text(doc.abstract),
  }
}

/// "Smith et al. (2021)": the first author, " et al." when there are more, then the year.
export function referenceLabel(doc: Pick<ReferenceDoc, "authors" | "year">): string {
  const first = doc.authors.split(",")[0].trim()
  const more = doc.authors.includes(",") ? " et al." : ""
  return `${first}${more}${doc.year ? ` (${doc.year})` : ""}`.trim()
}

export const AUTO_SAVED_TITLES = ["Auto-saved version", "Auto-save"]

/// A version's tab title: its message, or its date when the message says nothing of its own.
export function versionDisplayTitle(message: string, date: string): string {
  const trimmed = message.trim()
  const generic =
    trimmed === "" ||
    AUTO_SAVED_TITLES.includes(trimmed) ||
    trimmed.startsWith("Compiled successfully —") ||
    trimmed.startsWith("Compile OK —")
  if (!generic) return trimmed
  if (!date) return "Saved version"
  const when = new Date(date)
  const shown = Number.isNaN(when.getTime())
    ? date
    : when.toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" })
  return `Version from ${shown}`
}
