// The library's papers, one list per engine connection.
import type { EngineClient } from "../core/engine/engineClient"
import { createWeakCache } from "../core/engine/resourceCache"
import { useEngineClient } from "../core/engine/useEngineClient"
import { useEngineResource } from "../core/engine/useEngineResource"
import { useEngineStatus } from "../core/engine/useEngineStatus"
import { toLibraryPaper, type LibraryPaper } from "./libraryPaper"

const cache = createWeakCache<EngineClient, LibraryPaper[]>()
const noPapers: LibraryPaper[] = []
const loadPapers = async (client: EngineClient) => ((await client.references.list()) ?? []).map(toLibraryPaper)

export function useLibraryPapers() {
  const client = useEngineClient()
  const status = useEngineStatus()
  const {
    data: papers,
    loading,
    error,
    reload,
  } = useEngineResource({ key: client, cache, empty: noPapers, load: loadPapers })
  if (!client)
    return {
      papers: [],
      loading: status === "connecting" || status === "warming",
      error: status === "unreachable" ? "Local engine not reachable" : null,
      reload,
    }
  return { papers, loading, error, reload }
}
