// The library's papers, one list per engine connection.
import type { EngineClient } from "./engineClient"
import { createWeakCache } from "./resourceCache"
import { useClientResource } from "./useClientResource"
import { toLibraryPaper, type LibraryPaper } from "./libraryPaper"

const cache = createWeakCache<EngineClient, LibraryPaper[]>()
const noPapers: LibraryPaper[] = []
const loadPapers = async (client: EngineClient) => ((await client.references.list()) ?? []).map(toLibraryPaper)

export function useLibraryPapers() {
  const { data: papers, loading, error, reload, client } = useClientResource(cache, noPapers, loadPapers)
  return { papers, loading, error, reload, client }
}
