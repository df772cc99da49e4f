// A project's saved versions, newest first, kept fresh: reloaded when mounted, when a version is saved
// elsewhere, and two seconds after each write to the project (after the automatic version has been saved).
import { useCallback, useEffect, useRef, useState } from "react"
import { getProjectBridge } from "../bridge/bridge"
import { createMapCache } from "../engine/resourceCache"
import { useEngineResource } from "../engine/useEngineResource"
import { dispatchWindowEvent } from "../kit"
import type { VersionEntry } from "./projectTypes"
import { PROJECT_WRITTEN_EVENT } from "./projectWritten"

export const VERSIONS_CHANGED_EVENT = "wq:versions-changed"
export const VERSION_RESTORED_EVENT = "wq:version-restored"
const WRITE_RELOAD_DELAY_MS = 2000

const versionLists = createMapCache<string, VersionEntry[]>()
const NO_VERSIONS: VersionEntry[] = []

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export function useVersionHistory(root: string | null) {
  const bridge = getProjectBridge()
  const [reloads, setReloads] = useState(0)
  const load = useCallback((key: string) => bridge?.listVersions?.(key) ?? Promise.resolve(NO_VERSIONS), [bridge])
  const list = useEngineResource({
    key: bridge?.listVersions && root ? root : null,
    cache: versionLists,
    empty: NO_VERSIONS,
    load,
    reloadKey: reloads,
  })

  useEffect(() => {
    const timers = new Set<number>()
    const onChanged = (event: Event) => {
      if ((event as CustomEvent<{ source?: string } | undefined>).detail?.source !== "history-save")
        setReloads((n) => n + 1)
    }
    const onWritten = (event: Event) => {
      if ((event as CustomEvent<{ root?: string }>).detail?.root !== root) return
      const timer = window.setTimeout(() => {
        timers.delete(timer)
        setReloads((n) => n + 1)
      }, WRITE_RELOAD_DELAY_MS)
      timers.add(timer)
    }
    window.addEventListener(VERSIONS_CHANGED_EVENT, onChanged)
    window.addEventListener(PROJECT_WRITTEN_EVENT, onWritten)
    return () => {
      window.removeEventListener(VERSIONS_CHANGED_EVENT, onChanged)
      window.removeEventListener(PROJECT_WRITTEN_EVENT, onWritten)
      for (const timer of timers) window.clearTimeout(timer)
    }
  }, [root])

  const getDiff = useCallback(
    (hash: string) =>
      bridge?.versionDiff && root
        ? bridge.versionDiff(root, hash)
        : Promise.reject(new Error("Version changes are unavailable for this folder.")),
    [bridge, root],
  )

  // Saving and restoring from here run one at a time; a call while one runs answers null.
  const [saving, setSaving] = useState(false)
  const [actionError, setActionError] = useState<string | null>(null)
  const running = useRef(false)
  const { setCached } = list
  const run = useCallback(
    async (work: (root: string) => Promise<{ version: VersionEntry | null }>, after: (root: string) => void) => {
      if (!bridge || !root || running.current) return null
      running.current = true
      setSaving(true)
      setActionError(null)
      try {
        const { version } = await work(root)
        if (version) setCached((was) => [version, ...was.filter((entry) => entry.hash !== version.hash)])
        after(root)
        return version
      } catch (failure) {
        setActionError(errorText(failure))
        return null
      } finally {
        running.current = false
        setSaving(false)
      }
    },
    [bridge, root, setCached],
  )
  const save = (label: string) =>
    run(
      // The writer names what is on show: with nothing new since the last version, the name still goes on.
      (at) => bridge!.saveVersion(at, label, { keepUnchanged: label.trim() !== "" }),
      (at) => dispatchWindowEvent(VERSIONS_CHANGED_EVENT, { root: at, source: "history-save" }),
    )
  const restore = (hash: string) =>
    run(
      (at) => bridge!.restoreVersion(at, hash),
      (at) => {
        dispatchWindowEvent(VERSION_RESTORED_EVENT, { root: at })
        list.reload()
      },
    )

  return {
    versions: list.data,
    loading: list.loading,
    error: actionError ?? list.error,
    available: !!bridge && root !== null,
    getDiff,
    saving,
    save,
    restore,
  }
}
