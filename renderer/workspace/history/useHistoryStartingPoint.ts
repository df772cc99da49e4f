// A project opened without a version history keeps what it held then: the first version is saved at once, before
// the user's first save can replace the text the history never saw.
import { useEffect } from "react"
import { dispatchWindowEvent } from "../../core/kit"
import type { ProjectBridge } from "../../core/project/projectBridge"
import { VERSIONS_CHANGED_EVENT } from "../../core/project/useVersionHistory"

export const STARTING_POINT_LABEL = "Starting point"

/// `hasFiles`: an empty new project has nothing to keep yet; its starting point follows its first files.
export function useHistoryStartingPoint(
  bridge: Pick<ProjectBridge, "listVersions" | "saveVersion"> | undefined,
  root: string | null,
  hasFiles: boolean,
) {
  useEffect(() => {
    if (!bridge || !root || !hasFiles) return
    let cancelled = false
    void (async () => {
      const versions = await bridge.listVersions(root).catch(() => null)
      if (cancelled || versions === null || versions.length > 0) return
      // A failure leaves the history as it was: the next save starts it.
      const saved = await bridge.saveVersion(root, STARTING_POINT_LABEL).catch(() => null)
      if (saved) dispatchWindowEvent(VERSIONS_CHANGED_EVENT)
    })()
    return () => void (cancelled = true)
  }, [bridge, root, hasFiles])
}
