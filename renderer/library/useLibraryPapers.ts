// The library's papers, one list per engine connection.
import { useCallback, useEffect, useState } from "react"
import type { EngineClient } from "../core/engine/engineClient"
import { useEngineClient } from "../core/engine/useEngineClient"
import { useEngineStatus } from "../core/engine/useEngineStatus"
import { toLibraryPaper, type LibraryPaper } from "./libraryPaper"

const cache = new WeakMap<EngineClient, LibraryPaper[]>()

export function useLibraryPapers() {
  const client = useEngineClient()
  const status = useEngineStatus()
  const [papers, setPapers] = useState<LibraryPaper[]>(() => (client && cache.get(client)) || [])
  const [loading, setLoading] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const [loadCount, setLoadCount] = useState(0)

  useEffect(() => {
    if (!client) return setPapers([])
    let waiting = true
    const cached = cache.get(client)
    setPapers(cached ?? [])
    setLoading(cached === undefined)
    setError(null)
    client.references.list().then(
      (records) => {
        const fresh = (records ?? []).map(toLibraryPaper)
        cache.set(client, fresh)
        if (!waiting) return
        setPapers(fresh)
        setLoading(false)
      },
      (failure: unknown) => {
        if (!waiting) return
        setError(failure instanceof Error ? failure.message : String(failure))
        setLoading(false)
      },
    )
    return () => {
      waiting = false
    }
  }, [client, loadCount])

  const reload = useCallback(() => setLoadCount((count) => count + 1), [])
  if (!client)
    return {
      papers: [],
      loading: status === "connecting" || status === "warming",
      error: status === "unreachable" ? "Local engine not reachable" : null,
      reload,
    }
  return { papers, loading, error, reload }
}
