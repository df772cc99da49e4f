// Whether the engine may ask the online catalogues (Crossref, OpenAlex): false only when it said they are off.
import type { EngineClient } from "../../core/engine/engineClient"
import { createWeakCache } from "../../core/engine/resourceCache"
import { useClientResource } from "../../core/engine/useClientResource"

const cache = createWeakCache<EngineClient, boolean | null>()
const load = async (client: EngineClient) => {
  const on: unknown = (await client.capabilities())?.network_catalogs
  return typeof on === "boolean" ? on : null
}

/// null while unknown: nothing is said about them before the engine has answered.
export const useOnlineCatalogues = (): boolean | null => useClientResource(cache, null, load).data
