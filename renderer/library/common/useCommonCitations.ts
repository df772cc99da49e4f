// The works two or more of the user's papers cite, asked of the engine for the whole library or some papers.
import { useCallback, useRef, useState } from "react"
import { useEngineClient } from "../../core/engine/useEngineClient"
import { useEngineStatus } from "../../core/engine/useEngineStatus"
import { citationTitle, toCommonCitation, type CommonCitation } from "./citationDisplay"

type State = { citations: CommonCitation[]; loading: boolean; error: string | null; ran: boolean }

const INITIAL: State = { citations: [], loading: false, error: null, ran: false }
const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

/// `run(null)` asks about the whole library, `run(ids)` about those papers; an empty list needs no engine.
/// Only the latest run's reply is kept: a slower reply for an earlier scope must not replace the current list.
export function useCommonCitations() {
  const client = useEngineClient()
  const unreachable = useEngineStatus() === "unreachable"
  const [state, setState] = useState<State>(INITIAL)
  const generation = useRef(0)

  const run = useCallback(
    async (paperIds: readonly string[] | null) => {
      if (!client) return
      const current = ++generation.current
      if (paperIds !== null && paperIds.length === 0) {
        setState({ citations: [], loading: false, error: null, ran: true })
        return
      }
      // The earlier rows stay below the loading line until the reply replaces them.
      setState((was) => ({ ...was, loading: true, error: null, ran: true }))
      try {
        const reply = await client.citations.common({ min_count: 2, paper_ids: paperIds })
        if (current !== generation.current) return
        const citations = (reply ?? []).map(toCommonCitation).filter((citation) => citationTitle(citation) !== "")
        setState({ citations, loading: false, error: null, ran: true })
      } catch (failure) {
        if (current !== generation.current) return
        setState({ citations: [], loading: false, error: messageOf(failure), ran: true })
      }
    },
    [client],
  )

  if (!client && unreachable) return { ...state, error: "Local engine not reachable", run }
  return { ...state, run }
}
