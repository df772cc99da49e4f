// A list kept per engine connection: loaded through the shared cache while there is a client, and otherwise
// standing for the connection itself (still starting, or not reachable).
import type { EngineClient } from "./engineClient"
import type { ResourceCache } from "./resourceCache"
import { useEngineClient } from "./useEngineClient"
import { useEngineResource, type EngineResource } from "./useEngineResource"
import { useEngineStatus } from "./useEngineStatus"

export type ClientResource<V> = EngineResource<V> & { client: EngineClient | null }

/// `empty` and `load` must be stable (module constants), as for `useEngineResource`.
export function useClientResource<V>(
  cache: ResourceCache<EngineClient, V>,
  empty: V,
  load: (client: EngineClient) => Promise<V>,
): ClientResource<V> {
  const client = useEngineClient()
  const status = useEngineStatus()
  const resource = useEngineResource({ key: client, cache, empty, load })
  if (client) return { ...resource, client }
  return {
    ...resource,
    client,
    data: empty,
    loading: status === "connecting" || status === "warming",
    error: status === "unreachable" ? "Local engine not reachable" : null,
  }
}
