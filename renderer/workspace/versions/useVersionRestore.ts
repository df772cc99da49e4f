// Putting the project back to a saved version: asked first, then the work on disk brought up to date (the live
// session flushed, or every unsaved buffer written; the shell saves that state as a version before restoring),
// then the restore, the window's after-restore steps, and a notice that the previous work was kept.
import { useCallback, useState } from "react"
import { dispatchWindowEvent } from "../../core/kit"
import type { ProjectBridge } from "../../core/project/projectBridge"
import { VERSION_RESTORED_EVENT, VERSIONS_CHANGED_EVENT } from "../../core/project/useVersionHistory"
import { useNotify } from "../../core/shell/Notifications"

export type RestoreCandidate = { hash: string; label: string }

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export function useVersionRestore({
  bridge,
  root,
  prepareSnapshot,
  afterRestore,
}: {
  bridge: ProjectBridge | undefined
  root: string | null
  /** Rejects while a disk conflict stands; otherwise puts the current work on disk. */
  prepareSnapshot: () => Promise<void>
  afterRestore: () => Promise<unknown>
}) {
  const { notify } = useNotify()
  const [candidate, setCandidate] = useState<RestoreCandidate | null>(null)
  const [restoring, setRestoring] = useState(false)
  const [restoreError, setRestoreError] = useState<string | null>(null)

  const requestVersionRestore = useCallback((next: RestoreCandidate) => {
    setRestoreError(null)
    setCandidate(next)
  }, [])
  const cancelVersionRestore = useCallback(() => {
    if (!restoring) setCandidate(null)
  }, [restoring])
  const runVersionRestore = useCallback(async () => {
    if (!bridge || !root || !candidate || restoring) return
    setRestoring(true)
    setRestoreError(null)
    try {
      await prepareSnapshot()
      const restored: unknown = await bridge.restoreVersion(root, candidate.hash)
      if (!restored) throw new Error("Restore is unavailable for this folder.")
      dispatchWindowEvent(VERSION_RESTORED_EVENT, { root })
      dispatchWindowEvent(VERSIONS_CHANGED_EVENT)
      await afterRestore().catch(() => {})
      notify(`Restored "${candidate.label}" — your previous work was saved as a new version.`, "info")
      setCandidate(null)
    } catch (failure) {
      setRestoreError(errorText(failure))
    } finally {
      setRestoring(false)
    }
  }, [bridge, root, candidate, restoring, prepareSnapshot, afterRestore, notify])

  return { candidate, restoring, restoreError, requestVersionRestore, cancelVersionRestore, runVersionRestore }
}
