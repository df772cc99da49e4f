// How a cited work is named and told apart in the detail pane's list.
import type { EngineRecord } from "../../core/engine/engineClient"

const present = (value: unknown): string => (typeof value === "string" ? value : "")

/// The mark of a saved row: its OpenAlex id, else its DOI, else its title, else its position in the list.
export const citedWorkKey = (work: EngineRecord, index: number): string =>
  present(work.openalex_id) || present(work.doi) || present(work.title) || String(index)

export function citedWorkTitle(work: EngineRecord): string {
  if (present(work.title)) return work.title
  const openalex = present(work.openalex_id)
  return openalex ? "OpenAlex " + openalex.split("/").pop() : "Untitled work"
}
