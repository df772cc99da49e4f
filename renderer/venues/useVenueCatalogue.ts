// The first 50 venues of the engine's local catalogue, loaded once per engine connection.
import type { EngineClient } from "../core/engine/engineClient"
import { createWeakCache } from "../core/engine/resourceCache"
import { useClientResource } from "../core/engine/useClientResource"
import { candidatesToVenues, type EngineVenue, type Venue } from "./venueRecords"

const cache = createWeakCache<EngineClient, Venue[]>()
const noVenues: Venue[] = []
const loadCatalogue = async (client: EngineClient) =>
  candidatesToVenues(
    (await client.venues.search({ query: "", include_external: false, top_k: 50 })) as { venue?: EngineVenue }[],
  )

export function useVenueCatalogue() {
  const { data: venues, loading, error } = useClientResource(cache, noVenues, loadCatalogue)
  return { venues, loading, error }
}
