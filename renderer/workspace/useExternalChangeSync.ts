// Keeps open files in step with the disk: a check when the tab becomes active, the window gains focus, the
// bibliography syncs or a version is restored; and on the host's project:changed for exactly this root, a tree
// refresh and a forced re-index first unless the change was the workspace's own session write. A tree refresh
// that failed is tried again on the next change, activation or focus. The assistant writes through the engine,
// which tells the shell nothing: each of its finished writes in this root is checked too. The open files are
// watched, so another program's change to one is checked as soon as the shell sees it, focus or not, and a file it
// makes or removes beside them shows in the tree.
import { useEffect, useRef } from "react"
import { onWorkspaceAgentFileActivity } from "../assistant/presenceEvents"
import { sameWorkspacePath } from "../assistant/presenceLabels"
import type { ProjectBridge } from "../core/project/projectBridge"
import { VERSION_RESTORED_EVENT } from "../core/project/useVersionHistory"
import { BIB_SYNCED_EVENT } from "./references/bibliography"

export const COLLAB_FLUSHED_EVENT = "fenk:collab-flushed"
// Focus is apart: it also retries a failed tree refresh.
const CHECK_EVENTS = [BIB_SYNCED_EVENT, VERSION_RESTORED_EVENT, COLLAB_FLUSHED_EVENT]
export const SESSION_WRITE_REASON = "project-session-write"
/// Another program changed, moved or removed one of the watched files.
export const DISK_CHANGE_REASON = "disk-change"

type ExternalChangeInput = {
  bridge: ProjectBridge | undefined
  root: string | null
  isActive: boolean
  /** Checks the open files against the disk (`only` these among them). */
  check: (only?: readonly string[]) => Promise<void>
  /** The open files, watched for other programs' changes. */
  openPaths: readonly string[]
  /** Whether a checked file turned out to be gone from the disk: the tree then shows where it went. */
  anyMissing: (paths: readonly string[]) => boolean
  /** Refreshes the tree and closes the tabs of vanished files. */
  refresh: () => Promise<void>
  /** Refreshes the tree only. */
  refreshTree: () => Promise<unknown>
  refreshFailed: boolean
  onExternalChange: () => void
}

export function useExternalChangeSync(input: ExternalChangeInput) {
  const latest = useRef(input)
  latest.current = input
  const { bridge, root, isActive } = input
  const watchedKey = input.openPaths.join("\n")

  useEffect(() => {
    if (!bridge || !root) return
    const paths = watchedKey ? watchedKey.split("\n") : []
    bridge.watchFiles(root, paths).catch(() => {}) // No watch: the focus and activation checks remain.
  }, [bridge, root, watchedKey])
  useEffect(() => {
    if (!bridge || !root) return
    return () => void bridge.watchFiles(root, []).catch(() => {})
  }, [bridge, root])

  useEffect(() => {
    if (isActive && root) void retryThenCheck(latest.current)
  }, [isActive, root])

  useEffect(() => {
    if (!root) return
    const check = () => void latest.current.check()
    const focus = () => void retryThenCheck(latest.current)
    for (const name of CHECK_EVENTS) window.addEventListener(name, check)
    window.addEventListener("focus", focus)
    const unlisten = bridge?.onChanged(async (event) => {
      if (event.root !== root) return
      if (event.reason === DISK_CHANGE_REASON) {
        await latest.current.check(event.paths)
        // A file made or removed beside the open ones, or an open one gone: the tree shows it.
        const open = new Set(latest.current.openPaths)
        if (event.paths.some((path) => !open.has(path)) || latest.current.anyMissing(event.paths))
          await latest.current.refreshTree().catch(() => {})
        return
      }
      if (event.reason !== SESSION_WRITE_REASON) {
        await latest.current.refresh().catch(() => {})
        latest.current.onExternalChange()
      }
      await latest.current.check()
    })
    const stopAgent = onWorkspaceAgentFileActivity(async (activity) => {
      if (activity.kind !== "writing" || activity.phase !== "success" || !sameWorkspacePath(activity.root, root)) return
      // Anything but an edit may have made a file the tree does not list yet.
      if (activity.operation !== "edit") await latest.current.refresh().catch(() => {})
      await latest.current.check()
    })
    return () => {
      stopAgent()
      for (const name of CHECK_EVENTS) window.removeEventListener(name, check)
      window.removeEventListener("focus", focus)
      unlisten?.()
    }
  }, [bridge, root])
}

async function retryThenCheck({ refreshFailed, refresh, check }: ExternalChangeInput) {
  if (refreshFailed) await refresh().catch(() => {})
  await check()
}
