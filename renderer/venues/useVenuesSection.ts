// The Venues screen's state: the mode and query, the list they select, the filters over it, and the toasts of
// tracking and targeting (and a refused target).
import { useCallback, useEffect, useMemo, useRef, useState } from "react"
import { useEngineStatus } from "../core/engine/useEngineStatus"
import { useNotify } from "../core/shell/Notifications"
import { toastText } from "../core/shell/toastText"
import { TRACKED_VENUES_KEY, useTrackedSet } from "./trackedSet"
import { useVenueCatalogue } from "./useVenueCatalogue"
import { useVenueSearch } from "./useVenueSearch"
import { filterVenues, matchesSearch } from "./venueFilters"
import type { Venue } from "./venueRecords"
import { venueKey } from "./VenuePopover"

export type VenuesMode = "local" | "discover"
export type SeedQuery = { q: string; n: number }

const TOAST_MS = 6000

/// Chip selections; they stay when the mode or the query changes.
export function useVenueFilters() {
  const [types, setTypes] = useState<string[]>([])
  const [fields, setFields] = useState<string[]>([])
  const [fieldsExpanded, setFieldsExpanded] = useState(false)
  // Fields compare in lower case, as the facets they come from do.
  const flip = (list: string[], item: string) => {
    const same = (x: string) => x.toLowerCase() === item.toLowerCase()
    return list.some(same) ? list.filter((x) => !same(x)) : [...list, item]
  }
  return {
    types,
    fields,
    fieldsExpanded,
    setFieldsExpanded,
    toggleType: (type: string) => setTypes((was) => flip(was, type)),
    toggleField: (field: string) => setFields((was) => flip(was, field)),
    clear: () => {
      setTypes([])
      setFields([])
    },
    any: types.length > 0 || fields.length > 0,
  }
}

/// One toast at a time through the app's notices: a new one replaces the last.
function useVenueToast() {
  const { notify, dismiss } = useNotify()
  const current = useRef<number | null>(null)
  const hide = useCallback(() => {
    if (current.current !== null) dismiss(current.current)
    current.current = null
  }, [dismiss])
  const show = useCallback(
    (text: string, undo?: () => void) => {
      hide()
      const action = undo ? { label: "Undo", run: undo } : undefined
      current.current = notify(text, "info", { action, lifetimeMs: TOAST_MS })
    },
    [hide, notify],
  )
  const showError = useCallback(
    (failure: unknown, text: string) => {
      hide()
      current.current = notify(toastText(failure, text), "error")
    },
    [hide, notify],
  )
  return { show, showError, hide }
}

export function useVenuesSection(seedQuery: SeedQuery | undefined) {
  const [mode, setMode] = useState<VenuesMode>("discover")
  const [query, setQuery] = useState("")
  const lastSeed = useRef(-1)
  useEffect(() => {
    if (!seedQuery || seedQuery.n === lastSeed.current) return
    lastSeed.current = seedQuery.n
    setMode("discover")
    setQuery(seedQuery.q)
  }, [seedQuery])

  const tracked = useTrackedSet<Venue>(TRACKED_VENUES_KEY, venueKey)
  const catalogue = useVenueCatalogue()
  const search = useVenueSearch(mode === "discover" ? query : "", true)
  const status = useEngineStatus()
  const searching = mode === "discover" && query.trim() !== ""
  const source = useMemo(() => {
    if (mode === "local") return tracked.items.filter((venue) => matchesSearch(venue, query))
    return searching ? search.venues : catalogue.venues
  }, [mode, query, searching, tracked.items, search.venues, catalogue.venues])
  const list = searching ? search : catalogue

  const filters = useVenueFilters()
  const filtered = useMemo(
    () => filterVenues(source, { types: filters.types, fields: filters.fields }),
    [source, filters.types, filters.fields],
  )

  const toast = useVenueToast()
  const track = (venue: Venue) => {
    const wasTracked = tracked.has(venue.id)
    tracked.toggle(venue)
    if (wasTracked) toast.show("Untracked", () => tracked.toggle(venue))
    else toast.hide()
  }

  return {
    mode,
    setMode,
    query,
    setQuery,
    searching,
    source,
    loading: list.loading,
    error: list.error,
    externalError: searching ? search.externalError : null,
    unreachable: status === "unreachable",
    tracked,
    track,
    filters,
    ...filtered,
    showToast: toast.show,
    showError: toast.showError,
  }
}

export type VenuesSection = ReturnType<typeof useVenuesSection>
