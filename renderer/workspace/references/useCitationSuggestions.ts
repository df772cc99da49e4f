// Citations the engine suggests for the manuscript text, from the user's library.
import { useCallback, useState } from "react"
import type { EngineClient } from "../../core/engine/engineClient"
import { toSuggestions, type CitationSuggestion } from "./bibliography"

export function useCitationSuggestions(client: EngineClient | null, getManuscriptText: () => string) {
  const [state, setState] = useState({
    suggestions: [] as CitationSuggestion[],
    loading: false,
    error: null as string | null,
    ran: false,
  })
  const run = useCallback(async () => {
    const text = getManuscriptText().trim()
    if (!text || !client) return
    setState((was) => ({ ...was, loading: true, error: null, ran: true }))
    try {
      const answer = await client.citations.suggest({ manuscript_text: text, top_k: 5 })
      setState({ suggestions: toSuggestions(answer), loading: false, error: null, ran: true })
    } catch (failure) {
      const error = failure instanceof Error ? failure.message : String(failure)
      setState({ suggestions: [], loading: false, error, ran: true })
    }
  }, [client, getManuscriptText])
  return { ...state, run }
}
