// The engine's manuscript record, the view record made from it, and the list edits every store applies.

/** Snake_case as the engine sends it; null and a missing key mean the same. */
export type EngineManuscript = {
  manuscript_id: string
  title: string
  root?: string | null
  status?: string | null
  venue_id?: string | null
  venue_name?: string | null
  deadline?: string | null
  deadline_source?: string | null
  deadline_source_url?: string | null
}

export type ManuscriptVenue = { id?: string; name: string }

export type Manuscript = {
  id: string
  title: string
  root?: string
  status: string
  venue?: ManuscriptVenue
  deadline?: string
  deadlineSource?: "venue" | "manual"
  deadlineSourceUrl?: string
}

export type VenueLink = {
  id?: string | null
  name: string
  deadline?: string | null
  deadlineSourceUrl?: string | null
}

export type ManuscriptsChange = { kind: "upsert"; manuscript: EngineManuscript } | { kind: "remove"; id: string }

export const MANUSCRIPTS_CHANGED_EVENT = "fenk:manuscripts-changed"

const present = (value: string | null | undefined) => (value === null || value === undefined ? undefined : value)

export function toManuscript(record: EngineManuscript, defaultStatus: string): Manuscript {
  const source = record.deadline_source
  return {
    id: record.manuscript_id,
    title: record.title,
    root: present(record.root),
    status: record.status && record.status.trim() ? record.status : defaultStatus,
    venue: record.venue_name ? { id: present(record.venue_id), name: record.venue_name } : undefined,
    deadline: present(record.deadline),
    deadlineSource: source === "venue" || source === "manual" ? source : undefined,
    deadlineSourceUrl: present(record.deadline_source_url),
  }
}

/// Replaces the record with the same id in place, or puts a new one first.
export function upsertEngineManuscript(
  list: readonly EngineManuscript[],
  record: EngineManuscript,
): EngineManuscript[] {
  const at = list.findIndex((item) => item.manuscript_id === record.manuscript_id)
  if (at < 0) return [record, ...list]
  const next = [...list]
  next[at] = record
  return next
}

export function applyManuscriptsChange(
  list: readonly EngineManuscript[],
  change: ManuscriptsChange,
): EngineManuscript[] {
  switch (change.kind) {
    case "upsert":
      return upsertEngineManuscript(list, change.manuscript)
    case "remove":
      return list.some((item) => item.manuscript_id === change.id)
        ? list.filter((item) => item.manuscript_id !== change.id)
        : [...list]
    default: {
      const never: never = change
      return never
    }
  }
}

/// The PATCH body of a venue link: the deadline keys only when the link brings a deadline.
export function venueLinkBody(link: VenueLink): Record<string, string | null> {
  const body: Record<string, string | null> = { venue_id: link.id ?? null, venue_name: link.name }
  if (link.deadline && link.deadline.trim()) {
    body.deadline = link.deadline
    body.deadline_source = "venue"
    body.deadline_source_url = link.deadlineSourceUrl ?? null
  }
  return body
}
