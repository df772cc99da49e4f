// What the assistant is doing to the project's files: the latest activity per path, each fading after a while.
import { useEffect, useState } from "react"
import { onWorkspaceAgentFileActivity, type WorkspaceAgentFileActivity } from "../assistant/presenceEvents"
import { sameWorkspacePath } from "../assistant/presenceLabels"

export type { WorkspaceAgentFileActivity }

export const ACTIVE_ACTIVITY_MS = 30000
export const FINISHED_ACTIVITY_MS = 2200
const READ_OPERATIONS = ["read", "stat", "check"]

export function agentFileActivityLabel(activity: WorkspaceAgentFileActivity): string {
  if (activity.phase === "failed") return "Failed"
  if (activity.phase === "success") return READ_OPERATIONS.includes(activity.operation) ? "Read" : "Saved"
  return activity.kind === "reading" ? "Reading" : "Writing"
}

export function useAgentFileActivity(root: string | null): ReadonlyMap<string, WorkspaceAgentFileActivity> {
  const [byPath, setByPath] = useState<ReadonlyMap<string, WorkspaceAgentFileActivity>>(new Map())
  useEffect(() => {
    setByPath(new Map())
    const timers = new Map<string, ReturnType<typeof setTimeout>>()
    const stop = onWorkspaceAgentFileActivity((activity) => {
      if (!sameWorkspacePath(activity.root, root)) return
      const path = activity.relPath
      setByPath((was) => new Map(was).set(path, activity))
      clearTimeout(timers.get(path))
      const expiry = activity.phase === "active" ? ACTIVE_ACTIVITY_MS : FINISHED_ACTIVITY_MS
      timers.set(
        path,
        setTimeout(() => {
          timers.delete(path)
          setByPath((was) => {
            const next = new Map(was)
            next.delete(path)
            return next
          })
        }, expiry),
      )
    })
    return () => {
      stop()
      for (const timer of timers.values()) clearTimeout(timer)
    }
  }, [root])
  return byPath
}
