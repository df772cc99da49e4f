// Adds one paper by its DOI through the engine; its cited works are fetched in the background.
import { useCallback, useState } from "react"
import type { EngineClient, EngineRecord } from "../core/engine/engineClient"

export type AddByDoiReply = { paper?: EngineRecord | null; already_in_library?: boolean }

export function useAddByDoi(client: EngineClient | null) {
  const [adding, setAdding] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const [result, setResult] = useState<AddByDoiReply | null>(null)

  const addByDoi = useCallback(
    async (doi: string): Promise<AddByDoiReply | null> => {
      if (!client) {
        setError("Local engine not reachable")
        setResult(null)
        return null
      }
      setAdding(true)
      setError(null)
      try {
        const reply: AddByDoiReply = (await client.references.addByDoi({ doi })) ?? {}
        setResult(reply)
        const paperId: unknown = reply.paper?.paper_id
        if (typeof paperId === "string") client.references.fetchCitations(paperId).catch(() => {})
        return reply
      } catch (failure) {
        setError(failure instanceof Error ? failure.message : String(failure))
        setResult(null)
        return null
      } finally {
        setAdding(false)
      }
    },
    [client],
  )
  const fail = useCallback((message: string) => {
    setError(message)
    setResult(null)
  }, [])
  const clear = useCallback(() => {
    setError(null)
    setResult(null)
  }, [])
  return { adding, error, result, addByDoi, fail, clear }
}

/// The one status line under the DOI field.
export function addByDoiStatus({
  adding,
  error,
  result,
}: {
  adding: boolean
  error: string | null
  result: AddByDoiReply | null
}): string | null {
  if (error) return "Failed: " + error
  if (adding) return "Adding…"
  if (!result) return null
  return result.paper ? "Added: " + (result.paper.title || result.paper.paper_id) : "No match for that DOI."
}
