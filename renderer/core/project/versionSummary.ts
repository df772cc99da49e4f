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

// The labels a restore gives its two versions, naming the restored version by its short hash.
const RESTORE_LABEL = /^(Restored|Before restore to) ([0-9a-f]{4,40})$/

/// A restore's version names the version it brought back by its label, as the list shows it ("Restored Starting
/// point"); by its date when that version has no label of its own, and by the hash only when it is not listed.
export function restoreListLabel(label: string, versions: readonly Pick<VersionEntry, "hash" | "message" | "date">[]) {
  const restore = RESTORE_LABEL.exec(label)
  const restored = restore && versions.find((version) => version.hash.startsWith(restore[2]))
  if (!restore || !restored) return label
  const named = versionListLabel(restored)
  return `${restore[1]} ${named !== null && !RESTORE_LABEL.test(named) ? named : `the version of ${formatVersionDate(restored.date)}`}`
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
