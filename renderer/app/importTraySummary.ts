// What the import tray says about the queue: one summary line, and a detail line per finished file.
import type { ImportCounts, ImportTask } from "../library/importQueue"

const plural = (count: number, word: string) => `${word}${count === 1 ? "" : "s"}`

/// While files are imported, what is running; once done, what failed first, then what worked, the most telling part
/// in full ("2 PDFs ready to search", "Imported 13", "3 already in library"), the rest in short
/// ("1 failed · 1 PDF ready to search · 1 imported · 1 without searchable text").
export function importTraySummary(tasks: readonly ImportTask[], counts: ImportCounts, active: boolean): string {
  if (active) {
    const running = counts.importing + counts.indexing
    if (counts.importing > 0) return `Importing ${running} ${plural(running, "file")}`
    return `Analyzing ${counts.indexing} on this computer`
  }
  // A review's PDF is searched by the review, not the Library: it is counted apart.
  const forReview = tasks.filter((t) => t.status === "ready" && t.forReview).length
  const library = tasks.filter((t) => t.status === "ready" && !t.forReview)
  const searchable = library.filter((t) => t.jobId && !t.unsearchable).length
  const unsearchable = library.filter((t) => t.unsearchable).length
  const imported = counts.ready - forReview - searchable - unsearchable
  // Failures first: a headline cut short must still say that something failed.
  const parts: string[] = counts.failed > 0 ? [`${counts.failed} failed`] : []
  if (searchable > 0) parts.push(`${searchable} ${plural(searchable, "PDF")} ready to search`)
  if (forReview > 0)
    parts.push(`${forReview} ${plural(forReview, "PDF")} attached to ${forReview === 1 ? "a review" : "reviews"}`)
  if (imported > 0) parts.push(parts.length ? `${imported} imported` : `Imported ${imported}`)
  if (unsearchable > 0) parts.push(`${unsearchable} without searchable text`)
  if (counts.duplicate > 0) parts.push(`${counts.duplicate} already in library`)
  return parts.join(" · ") || "Nothing imported"
}

/// How the finished queue went: every file worked, some did not (or left nothing to search), or none did.
export function importTrayOutcome(
  tasks: readonly ImportTask[],
  counts: ImportCounts,
): "success" | "partial" | "failure" {
  const worked = counts.ready + counts.duplicate
  if (counts.failed > 0 && worked === 0) return "failure"
  return counts.failed > 0 || tasks.some((t) => t.status === "ready" && t.unsearchable) ? "partial" : "success"
}

/// The line under a finished file; null while it is still waiting or working.
export function importTaskDetail(task: ImportTask): string | null {
  switch (task.status) {
    case "queued":
    case "importing":
    case "indexing":
      return null
    case "ready":
      return task.detail || "Added"
    case "duplicate":
      return task.detail || "Already in library"
    case "cancelled":
      return "Cancelled"
    case "failed":
      return task.detail || "Failed"
    default: {
      const unknown: never = task.status
      return unknown
    }
  }
}
