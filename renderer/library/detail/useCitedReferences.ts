// The works a library paper cites: the engine's stored list, and a fetch from the online catalogue.
import { noteCatalogueReply } from "../catalogueReach"
import { useCallback, useEffect, useRef, useState } from "react"
import type { EngineRecord } from "../../core/engine/engineClient"
import { useEngineClient } from "../../core/engine/useEngineClient"

type State = {
  paperId: string | null
  works: EngineRecord[]
  loaded: boolean
  loading: boolean
  fetching: boolean
  error: string | null
}

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))
const EMPTY: State = { paperId: null, works: [], loaded: false, loading: false, fetching: false, error: null }

/// Loads only while `enabled`; results for a paper no longer shown are dropped.
export function useCitedReferences(paperId: string, enabled: boolean) {
  const client = useEngineClient()
  const [state, setState] = useState<State>(EMPTY)
  const shownId = useRef(paperId)
  shownId.current = paperId

  useEffect(() => {
    if (!client || !enabled) return
    setState({ ...EMPTY, paperId, loading: true })
    client.references.citations(paperId).then(
      (works) => shownId.current === paperId && setState({ ...EMPTY, paperId, works: works ?? [], loaded: true }),
      (failure) => shownId.current === paperId && setState({ ...EMPTY, paperId, error: messageOf(failure) }),
    )
  }, [client, paperId, enabled])

  const fetchWorks = useCallback(async () => {
    if (!client) return
    const id = paperId
    setState((was) => ({ ...was, fetching: true, error: null }))
    try {
      const works = (await client.references.fetchCitations(id)) ?? []
      noteCatalogueReply()
      if (shownId.current === id) setState({ ...EMPTY, paperId: id, works, loaded: true })
    } catch (failure) {
      noteCatalogueReply(failure)
      if (shownId.current === id) setState((was) => ({ ...was, fetching: false, error: messageOf(failure) }))
    }
  }, [client, paperId])

  const current = state.paperId === paperId ? state : { ...EMPTY, loading: enabled && client !== null }
  return { ...current, fetchWorks }
}
