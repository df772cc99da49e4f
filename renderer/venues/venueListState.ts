// What the Venues screen says when its list or its field panel has nothing to show.

export type VenueListFacts = {
  mode: "local" | "discover"
  query: string
  searching: boolean
  loading: boolean
  error: string | null
  /// Why a search left the online catalogues out, when it did.
  externalError?: string | null
  sourceCount: number
  trackedCount: number
  filtered: boolean
}

export type EmptyListState = {
  title: string
  /// The title is a step in progress, drawn with animated dots.
  busy: boolean
  body: string | null
  action: "clear-filters" | "discover" | null
}

export function emptyListState(facts: VenueListFacts): EmptyListState {
  const { mode, searching, loading, error, trackedCount } = facts
  const noneTracked = mode === "local" && trackedCount === 0
  if (facts.sourceCount > 0 && facts.filtered)
    return { title: "No venues match the filters", busy: false, body: null, action: "clear-filters" }
  const idle = !loading && !searching && !error
  let title: string
  if (loading) title = searching ? "Searching" : "Loading venues"
  else if (error) title = error
  else if (searching) title = "No matches found"
  // Tracked venues that the query leaves out: the list is not empty for want of tracking.
  else if (mode === "local") title = noneTracked || !facts.query.trim() ? "No venues tracked yet" : "No matches found"
  else title = "Search for a venue"
  let body: string | null = null
  if (noneTracked && idle) body = "Track journals, conferences, and special issues to plan against their deadlines."
  else if (searching && !loading && !error && facts.externalError) body = localOnlyText(facts.externalError)
  else if (mode === "discover" && idle) body = "Search by name, or paste a CFP to start from a call for papers."
  return { title, busy: loading, body, action: noneTracked ? "discover" : null }
}

/// "Online catalogues are turned off" → "Only the local catalogue was searched. Online catalogues are turned off."
function localOnlyText(externalError: string): string {
  const reason = externalError.trim().replace(/^./, (first) => first.toUpperCase())
  return `Only the local catalogue was searched. ${reason}${/[.!?]$/.test(reason) ? "" : "."}`
}

export function fieldPanelMessage(
  facts: Pick<VenueListFacts, "mode" | "searching" | "loading" | "error" | "trackedCount">,
) {
  if (facts.loading) return facts.searching ? "Searching fields…" : "Loading fields…"
  if (facts.error) return facts.error
  if (facts.mode === "local" && facts.trackedCount === 0) return "Track venues to see fields"
  return "No field data"
}
