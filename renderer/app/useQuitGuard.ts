// Quitting with unsaved work: the shell is told whether there is any, and while there is, its Quit, Ctrl+Q and
// window close come here. Notes and other fields that save on their own finish their saves first (bounded in
// time); then the app quits, or asks "save all / discard / cancel" about workspace edits and saves that failed.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react"
import { getBridge } from "../core/bridge/bridge"
import { pendingSaves, type FailedSave } from "../core/shell/pendingSaves"
import { unsavedWork } from "../core/shell/unsavedWork"

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export function useQuitGuard() {
  const work = useSyncExternalStore(unsavedWork.subscribe, unsavedWork.get)
  const held = useSyncExternalStore(pendingSaves.subscribe, pendingSaves.get)
  const [asking, setAsking] = useState(false)
  const [saving, setSaving] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const [failedSaves, setFailedSaves] = useState<readonly FailedSave[]>([])
  const flushing = useRef(false)

  const unsaved = work.length > 0 || held.length > 0
  useEffect(() => {
    void getBridge()
      ?.setUnsavedWork(unsaved)
      .catch(() => {})
  }, [unsaved])

  const quit = useCallback(async () => {
    try {
      await getBridge()?.quit()
    } catch (failure) {
      setError(errorText(failure))
    }
  }, [])

  useEffect(
    () =>
      getBridge()?.onQuitRequested(() => {
        if (flushing.current) return // The first request is still finishing the saves.
        flushing.current = true
        setError(null)
        void pendingSaves.flushAll().then((failures) => {
          flushing.current = false
          setFailedSaves(failures)
          // Saved since the shell last heard: nothing to ask.
          if (failures.length === 0 && unsavedWork.get().length === 0) void quit()
          else setAsking(true)
        })
      }),
    [quit],
  )

  const saveAndQuit = useCallback(async () => {
    setSaving(true)
    setError(null)
    try {
      const failures = await pendingSaves.flushAll()
      setFailedSaves(failures)
      if (failures.length > 0) return
      await unsavedWork.saveAll()
    } catch (failure) {
      setError(errorText(failure))
      return
    } finally {
      setSaving(false)
    }
    await quit()
  }, [quit])

  return {
    question: asking ? { work, failedSaves, saving, error } : null,
    saveAndQuit,
    discardAndQuit: quit,
    cancel: useCallback(() => setAsking(false), []),
  }
}
