// Keeps open files in step with the disk: a check when the tab becomes active, the window gains focus, the
// bibliography syncs or a version is restored; and on the host's project:changed for exactly this root, a tree
// refresh and a forced re-index first unless the change was the workspace's own session write.
import { useEffect, useRef } from "react"
import type { ProjectBridge } from "../core/project/projectBridge"

export const CHECK_EVENTS = ["focus", "fenk:bib-synced", "wq:version-restored"] as const
export const COLLAB_FLUSHED_EVENT = "fenk:collab-flushed"
export const SESSION_WRITE_REASON = "project-session-write"

type ExternalChangeInput = {
  bridge: ProjectBridge | undefined
  root: string | null
  isActive: boolean
  check: () => Promise<void>
  /** Refreshes the tree and closes the tabs of vanished files. */
  refresh: () => Promise<void>
  onExternalChange: () => void
}

export function useExternalChangeSync(input: ExternalChangeInput) {
  const latest = useRef(input)
  latest.current = input
  const { bridge, root, isActive } = input

  useEffect(() => {
    if (isActive && root) void latest.current.check()
  }, [isActive, root])

  useEffect(() => {
    if (!root) return
    const check = () => void latest.current.check()
    for (const name of [...CHECK_EVENTS, COLLAB_FLUSHED_EVENT]) window.addEventListener(name, check)
    const unlisten = bridge?.onChanged(async (event) => {
      if (event.root !== root) return
      if (event.reason !== SESSION_WRITE_REASON) {
        await latest.current.refresh().catch(() => {})
        latest.current.onExternalChange()
      }
      await latest.current.check()
    })
    return () => {
      for (const name of [...CHECK_EVENTS, COLLAB_FLUSHED_EVENT]) window.removeEventListener(name, check)
      unlisten?.()
    }
  }, [bridge, root])
}
