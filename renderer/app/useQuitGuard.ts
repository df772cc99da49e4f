// Quitting with unsaved work: the shell is told whether there is any, and while there is, its Quit, Ctrl+Q and
// window close come here to ask "save all / discard / cancel" instead of closing.
import { useCallback, useEffect, useState, useSyncExternalStore } from "react"
import { getBridge } from "../core/bridge/bridge"
import { unsavedWork } from "../core/shell/unsavedWork"

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export function useQuitGuard() {
  const work = useSyncExternalStore(unsavedWork.subscribe, unsavedWork.get)
  const [asking, setAsking] = useState(false)
  const [saving, setSaving] = useState(false)
  const [error, setError] = useState<string | null>(null)

  const unsaved = work.length > 0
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
        setError(null)
        // Saved since the shell last heard: nothing to ask.
        if (unsavedWork.get().length === 0) void quit()
        else setAsking(true)
      }),
    [quit],
  )

  const saveAndQuit = useCallback(async () => {
    setSaving(true)
    setError(null)
    try {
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
    question: asking ? { work, saving, error } : null,
    saveAndQuit,
    discardAndQuit: quit,
    cancel: useCallback(() => setAsking(false), []),
  }
}
