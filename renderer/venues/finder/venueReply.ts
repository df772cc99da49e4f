// Reads the agent's JSON list of candidate venues. A deadline survives only together with the public page it
// was read from: the agent is told so, and this is where the rule holds whatever the agent did.

export const VENUE_KINDS = ["Journal", "Conference", "Special issue", "unknown"] as const
export type VenueKind = (typeof VENUE_KINDS)[number]

export type VenueCandidate = {
  venueName: string
  acronym?: string
  kind: VenueKind
  venueId?: string
  reasoning: string
  deadline?: string
  deadlineSourceUrl?: string
  homepage?: string
  confidence: number
}

// Labels without white space or dots, joined by dots; the last one (the top-level domain) two letters or more.
const PUBLIC_HOST = /^[^\s.]+(\.[^\s.]+)*\.[a-z]{2,}$/i

/// Whether the text is an absolute http(s) address on a named public host: no bare "localhost", no IP address.
export function isPublicHttpUrl(text: string): boolean {
  let url: URL
  try {
    url = new URL(text)
  } catch {
    return false
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return false
  return PUBLIC_HOST.test(url.hostname)
}

const FENCED = /```(?:json)?([\s\S]*?)```/

const trimmed = (value: unknown): string => (typeof value === "string" ? value.trim() : "")
const optional = (value: unknown): string | undefined => trimmed(value) || undefined

function candidateFrom(entry: Record<string, unknown>): VenueCandidate | null {
  const venueName = trimmed(entry.venueName)
  if (venueName === "") return null
  const candidate: VenueCandidate = {
    venueName,
    kind: (VENUE_KINDS as readonly unknown[]).includes(entry.kind) ? (entry.kind as VenueKind) : "unknown",
    reasoning: trimmed(entry.reasoning),
    confidence: typeof entry.confidence === "number" && Number.isFinite(entry.confidence) ? entry.confidence : 0,
  }
  const acronym = optional(entry.acronym)
  if (acronym) candidate.acronym = acronym
  const venueId = optional(entry.venueId)
  if (venueId) candidate.venueId = venueId
  const deadline = trimmed(entry.deadline)
  const source = trimmed(entry.deadlineSourceUrl)
  if (deadline !== "" && isPublicHttpUrl(source)) {
    candidate.deadline = deadline
    candidate.deadlineSourceUrl = source
  }
  const homepage = trimmed(entry.homepage)
  if (isPublicHttpUrl(homepage)) candidate.homepage = homepage
  return candidate
}

/// The candidates of the agent's answer, in reply order; throws the text the dialog shows when there are none.
export function parseVenueReply(answer: string): VenueCandidate[] {
  const text = (FENCED.exec(answer)?.[1] ?? answer).trim()
  let reply: unknown
  try {
    reply = JSON.parse(text)
  } catch {
    throw new Error("The AI returned an unreadable response.")
  }
  const entries = typeof reply === "object" && reply !== null ? (reply as { candidates?: unknown }).candidates : null
  if (!Array.isArray(entries)) throw new Error("The AI returned no venue candidates.")
  const candidates: VenueCandidate[] = []
  for (const entry of entries) {
    if (typeof entry !== "object" || entry === null || Array.isArray(entry)) continue
    const candidate = candidateFrom(entry as Record<string, unknown>)
    if (candidate) candidates.push(candidate)
  }
  if (candidates.length === 0) throw new Error("The AI returned no venue candidates.")
  return candidates
}
