// A paper's citation metadata (its citation key candidates and DOI), cached per key for the page's lifetime.
import { useEffect, useState } from "react"
import type { EngineRecord } from "../../core/engine/engineClient"
import { useEngineConnection } from "../../core/engine/EngineProvider"
import { useEngineClient } from "../../core/engine/useEngineClient"

export type CitationMetadata = { citekeyCandidates: string[]; doi: string | null }

const cache = new Map<string, CitationMetadata>()

function toMetadata(reply: EngineRecord | undefined): CitationMetadata {
  const candidates = Array.isArray(reply?.citekey_candidates) ? reply.citekey_candidates : []
  return {
    citekeyCandidates: candidates.filter((c: unknown): c is string => typeof c === "string" && c !== ""),
    doi: typeof reply?.doi === "string" && reply.doi ? reply.doi : null,
  }
}

type State = { key: string; metadata: CitationMetadata | null; error: string | null }

export function useCitationMetadata(key: string | null) {
  const client = useEngineClient()
  const { status } = useEngineConnection()
  const [state, setState] = useState<State | null>(null)

  useEffect(() => {
    if (!client || !key || cache.has(key)) return
    let current = true
    setState({ key, metadata: null, error: null })
    client.citations.metadata(key).then(
      (reply) => {
        const metadata = toMetadata(reply)
        cache.set(key, metadata)
        if (current) setState({ key, metadata, error: null })
      },
      (failure) => current && setState({ key, metadata: null, error: String(failure?.message ?? failure) }),
    )
    return () => {
      current = false
    }
  }, [client, key])

  if (!key || !client)
    return { metadata: null, loading: Boolean(key) && (status === "connecting" || status === "warming"), error: null }
  const cached = cache.get(key)
  if (cached) return { metadata: cached, loading: false, error: null }
  const mine = state?.key === key ? state : null
  return { metadata: null, loading: !mine?.error, error: mine?.error ?? null }
}
