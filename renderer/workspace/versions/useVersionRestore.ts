// Putting the project back to a saved version: asked first, then every unsaved buffer written (the shell saves
// the current state as a version before restoring), then the restore, and the open files reread from disk.
import { useCallback, useState } from "react"
import { dispatchWindowEvent } from "../../core/kit"
import type { ProjectBridge } from "../../core/project/projectBridge"
import { VERSION_RESTORED_EVENT, VERSIONS_CHANGED_EVENT } from "../../core/project/useVersionHistory"

export type RestoreCandidate = { hash: string; label: string }

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export function useVersionRestore({
  bridge,
  root,
  saveAll,
  afterRestore,
}: {
  bridge: ProjectBridge | undefined
  root: string | null
  saveAll: () => Promise<void>
  afterRestore: () => Promise<unknown>
}) {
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
      await saveAll()
      await bridge.restoreVersion(root, candidate.hash)
      setCandidate(null)
      dispatchWindowEvent(VERSION_RESTORED_EVENT, { root })
      dispatchWindowEvent(VERSIONS_CHANGED_EVENT)
      await afterRestore().catch(() => {})
    } catch (failure) {
      setRestoreError(errorText(failure))
    } finally {
      setRestoring(false)
    }
  }, [bridge, root, candidate, restoring, saveAll, afterRestore])

  return { candidate, restoring, restoreError, requestVersionRestore, cancelVersionRestore, runVersionRestore }
}
