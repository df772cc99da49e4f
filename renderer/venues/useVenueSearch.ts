// Venue search as the user types: one engine request 250 ms after the last change; answers to older input dropped.
import { useEffect, useState } from "react"
import { useEngineClient } from "../core/engine/useEngineClient"
import { useEmail } from "../core/stores/settings"
import { candidatesToVenues, type EngineVenue, type Venue } from "./venueRecords"

export const SEARCH_DEBOUNCE_MS = 250

export type VenueSearch = {
  venues: Venue[]
  loading: boolean
  error: string | null
  /** Why the online catalogues had no part in the answer (turned off, unreachable); null when they had. */
  externalError: string | null
}

const IDLE: VenueSearch = { venues: [], loading: false, error: null, externalError: null }

export const failureText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export function useVenueSearch(query: string, includeExternal: boolean): VenueSearch {
  const client = useEngineClient()
  const email = useEmail()
  const trimmed = query.trim()
  const [state, setState] = useState<VenueSearch>(IDLE)

  useEffect(() => {
    if (!client || !trimmed) {
      setState(IDLE)
      return
    }
    setState((was) => ({ ...was, loading: true, error: null }))
    let stale = false
    const timer = setTimeout(() => {
      const body: Record<string, unknown> = { query: trimmed, include_external: includeExternal, top_k: 20, fields: [] }
      if (email) body.mailto = email
      client.venues.searchReply(body).then(
        (reply) => {
          if (stale) return
          const externalError = reply?.external_error
          setState({
            venues: candidatesToVenues((reply?.candidates ?? []) as { venue?: EngineVenue }[]),
            loading: false,
            error: null,
            externalError: includeExternal && typeof externalError === "string" ? externalError : null,
          })
        },
        (failure: unknown) => {
          if (!stale) setState({ ...IDLE, error: failureText(failure) })
        },
      )
    }, SEARCH_DEBOUNCE_MS)
    return () => {
      stale = true
      clearTimeout(timer)
    }
  }, [client, trimmed, includeExternal, email])

  return state
}
