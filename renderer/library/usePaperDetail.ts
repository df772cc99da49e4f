// One paper's details (its record and attached files). A detail seen before shows at once and is fetched
// again behind it, so a change announced while no one showed the paper is not missed.
import { useEffect, useState } from "react"
import type { EngineRecord } from "../core/engine/engineClient"
import { useEngineClient } from "../core/engine/useEngineClient"
import { onPaperDetailInvalidated } from "./paperDetailInvalidation"

export { invalidatePaperDetail } from "./paperDetailInvalidation"

/** `index_status` is the file's own: a paper's failed PDF does not mark its readable one. */
export type EngineFile = { file_id: string; path: string; page_count?: number | null; index_status?: string | null }
export type PaperDetail = { paper: EngineRecord; files: EngineFile[] }

const cache = new Map<string, PaperDetail>()

function toDetail(reply: EngineRecord | undefined): PaperDetail {
  const files = Array.isArray(reply?.files) ? reply.files : []
  return {
    paper: reply?.paper ?? {},
    files: files.filter((file: any) => typeof file?.path === "string"),
  }
}

type State = { id: string | null; detail: PaperDetail | null; loading: boolean; error: string | null }

export function usePaperDetail(paperId: string | null) {
  const client = useEngineClient()
  const [generation, setGeneration] = useState(0)
  const [state, setState] = useState<State>({ id: null, detail: null, loading: false, error: null })

  useEffect(() => {
    if (!paperId) return
    return onPaperDetailInvalidated(paperId, () => setGeneration((n) => n + 1))
  }, [paperId])

  useEffect(() => {
    if (!client || !paperId) return
    let current = true
    const cached = cache.get(paperId) ?? null
    setState({ id: paperId, detail: cached, loading: !cached, error: null })
    client.references.get(paperId).then(
      (reply) => {
        const detail = toDetail(reply)
        cache.set(paperId, detail)
        if (current) setState({ id: paperId, detail, loading: false, error: null })
      },
      (failure) => {
        if (current) setState({ id: paperId, detail: null, loading: false, error: String(failure?.message ?? failure) })
      },
    )
    return () => {
      current = false // A later paper or an invalidation superseded this request.
    }
  }, [client, paperId, generation])

  if (!client || !paperId) return { detail: null, loading: false, error: null }
  if (state.id !== paperId) {
    const cached = cache.get(paperId) ?? null // Shown at once, before the effect has caught up.
    return { detail: cached, loading: !cached, error: null }
  }
  return { detail: state.detail, loading: state.loading, error: state.error }
}
