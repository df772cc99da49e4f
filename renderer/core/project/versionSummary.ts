// What the history list says about a saved version: its label when it has a meaningful one, its date, and the
// files it changed with their kind of change and line counts.
import type { VersionEntry } from "./projectTypes"
import { parseUnifiedDiff, type DiffFile } from "./unifiedDiff"

export type FileStatus = "Added" | "Deleted" | "Edited"

export type VersionSummaryFile = { path: string; status: FileStatus; added: number; removed: number }

export type VersionSummary = { loading: boolean; error: string | null; files: VersionSummaryFile[] }

export const LOADING_SUMMARY: VersionSummary = { loading: true, error: null, files: [] }

const AUTOMATIC_LABELS = new Set(["", "Auto-saved version", "Auto-save"])
const AUTOMATIC_PREFIXES = ["Compiled successfully —", "Compile OK —"]

/// The version's own label, or null for the labels automatic versions and compile snapshots carry.
export function versionListLabel(version: Pick<VersionEntry, "message">): string | null {
  const label = (version.message ?? "").trim()
  if (AUTOMATIC_LABELS.has(label) || AUTOMATIC_PREFIXES.some((prefix) => label.startsWith(prefix))) return null
  return label
}

export function diffFileStatus(file: DiffFile): FileStatus {
  const meta = file.lines.filter((line) => line.kind === "meta")
  if (meta.some((line) => line.text.startsWith("new file "))) return "Added"
  if (meta.some((line) => line.text.startsWith("deleted file "))) return "Deleted"
  return "Edited"
}

export function summarizeVersionDiff(text: string): VersionSummary {
  const files = parseUnifiedDiff(text).map((file) => ({
    path: file.path,
    status: diffFileStatus(file),
    added: file.added,
    removed: file.removed,
  }))
  return { loading: false, error: null, files }
}

/// A medium date and short time in the user's locale; a text that is no date is shown as it is.
export function formatVersionDate(date: string, locale?: string): string {
  const parsed = new Date(date)
  if (!date || Number.isNaN(parsed.getTime())) return date
  return parsed.toLocaleString(locale, { dateStyle: "medium", timeStyle: "short" })
}
