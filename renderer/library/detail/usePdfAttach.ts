// Attaching a PDF to a library paper: the host's file dialog stores a copy, the engine indexes it.
import { useCallback, useEffect, useRef, useState } from "react"
import { getLibraryBridge } from "../../core/bridge/bridge"
import type { EngineJob } from "../../core/engine/engineClient"
import { useEngineClient } from "../../core/engine/useEngineClient"
import { rememberStoredPdf } from "../storedPdfPaths"
import { invalidatePaperDetail } from "../usePaperDetail"

export type AttachStatus = "idle" | "picking" | "indexing" | "done" | "failed"
/** Hands a started indexing job to the import queue, which follows it to the end. */
export type TrackIndex = (job: EngineJob, paperId: string, title: string) => void

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export function usePdfAttach(trackIndex?: TrackIndex) {
  const client = useEngineClient()
  const [status, setStatus] = useState<AttachStatus>("idle")
  const [error, setError] = useState<string | null>(null)
  const mounted = useRef(true)
  useEffect(() => {
    mounted.current = true
    return () => void (mounted.current = false)
  }, [])
  const show = useCallback((next: AttachStatus, message: string | null = null) => {
    if (!mounted.current) return
    setStatus(next)
    setError(message)
  }, [])

  const attach = useCallback(
    async (paperId: string, title: string): Promise<boolean> => {
      if (!client) {
        show("failed", "Engine is not connected")
        return false
      }
      show("picking")
      let stored
      try {
        stored = (await getLibraryBridge()?.attachPdf(paperId)) ?? null
      } catch (failure) {
        show("failed", messageOf(failure))
        return false
      }
      if (!stored) {
        show("idle")
        return false
      }
      rememberStoredPdf(paperId, stored.path)
      show("indexing")
      try {
        const job = await client.indexing.paper({ paper_id: paperId, file_path: stored.path, background: true })
        trackIndex?.(job, paperId, title)
        invalidatePaperDetail(paperId)
        if (job.status === "failed" || job.status === "cancelled") {
          show("failed", job.detail || `Indexing ${job.status}`)
          return false
        }
        show("done")
        return true
      } catch (failure) {
        show("failed", messageOf(failure))
        return false
      }
    },
    [client, show, trackIndex],
  )
  return { status, error, attach }
}
