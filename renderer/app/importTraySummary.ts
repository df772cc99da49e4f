// What the import tray says about the queue: one summary line, and a detail line per finished file.
import type { ImportCounts, ImportTask } from "../library/importQueue"

const plural = (count: number, word: string) => `${word}${count === 1 ? "" : "s"}`

export function importTraySummary(tasks: readonly ImportTask[], counts: ImportCounts, active: boolean): string {
  if (active) {
    const running = counts.importing + counts.indexing
    if (counts.importing > 0) return `Importing ${running} ${plural(running, "file")}`
    return `Analyzing ${counts.indexing} on this computer`
  }
  if (counts.failed > 0) return `${counts.failed} failed`
  const searchable = tasks.filter((t) => t.status === "ready" && t.jobId).length
  if (searchable > 0) return `${searchable} ${plural(searchable, "PDF")} ready to search`
  if (counts.ready > 0) return `Imported ${counts.ready}`
  return `${counts.duplicate} already in library`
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
