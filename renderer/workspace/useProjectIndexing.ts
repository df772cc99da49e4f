// Indexes the open project in the engine and follows the job until it ends; a change of root, client or
// external-change count starts over and silences the previous run.
import { useEffect, useState } from "react"
import type { EngineClient, EngineJob } from "../core/engine/engineClient"

export type IndexingStatus = { status: "idle" | "indexing" | "done" | "error"; detail: string | null }

export const INDEX_POLL_MS = 800
const FINISHED = ["completed", "failed", "cancelled"]

const finished = (job: EngineJob): IndexingStatus => ({
  status: job.status === "completed" ? "done" : "error",
  detail: job.detail ?? null,
})

export function useProjectIndexing(client: EngineClient | null, root: string | null, externalChanges: number) {
  const [status, setStatus] = useState<IndexingStatus>({ status: "idle", detail: null })
  useEffect(() => {
    if (!client || !root) return setStatus({ status: "idle", detail: null })
    let cancelled = false
    let timer: ReturnType<typeof setTimeout> | undefined
    setStatus({ status: "indexing", detail: null })
    const follow = (job: EngineJob) => {
      if (cancelled) return
      if (FINISHED.includes(job.status)) return setStatus(finished(job))
      setStatus({ status: "indexing", detail: job.detail ?? null })
      timer = setTimeout(() => void client.jobs.get(job.id).then(follow, fail), INDEX_POLL_MS)
    }
    const fail = (error: unknown) =>
      !cancelled && setStatus({ status: "error", detail: error instanceof Error ? error.message : String(error) })
    client.indexing.project({ project_root: root, force: externalChanges > 0 }).then(follow, fail)
    return () => {
      cancelled = true
      clearTimeout(timer)
    }
  }, [client, root, externalChanges])
  return status
}
