// Quitting without losing work. The shell's Quit, Ctrl+Q and window close reach the page as a key of their own,
// behind every key typed before them, or, when that key cannot come, as a question while the page said it holds
// unsaved work. Notes and other fields that save on their own finish their saves first (bounded in time); then the
// app quits, or asks "save all / discard / cancel" about workspace edits and saves that failed.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react"
import { getBridge, QUIT_KEY_CODE } from "../core/bridge/bridge"
import { pendingSaves, type FailedSave } from "../core/shell/pendingSaves"
import { unsavedWork } from "../core/shell/unsavedWork"

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export function useQuitGuard() {
  const work = useSyncExternalStore(unsavedWork.subscribe, unsavedWork.get)
  const held = useSyncExternalStore(pendingSaves.subscribe, pendingSaves.get)
  const [asking, setAsking] = useState(false)
  const [finishing, setFinishing] = useState(false)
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

  const finishSavesThenQuit = useCallback(() => {
    if (flushing.current) return // The first request is still finishing the saves.
    flushing.current = true
    setError(null)
    setFinishing(true)
    void pendingSaves.flushAll().then((failures) => {
      flushing.current = false
      setFailedSaves(failures)
      // Saved since the shell last heard: nothing to ask.
      if (failures.length === 0 && unsavedWork.get().length === 0) return void quit()
      setFinishing(false)
      setAsking(true)
    })
  }, [quit])

  useEffect(() => getBridge()?.onQuitRequested(finishSavesThenQuit), [finishSavesThenQuit])

  useEffect(() => {
    const bridge = getBridge()
    if (!bridge) return
    const onKey = (event: KeyboardEvent) => {
      if (event.code !== QUIT_KEY_CODE) return
      // Taken here, or the web view hands it back to the shell as a key no page listened for.
      event.preventDefault()
      event.stopPropagation()
      void bridge
        .takeQuit()
        .then((taken) => {
          if (taken) finishSavesThenQuit()
        })
        .catch(() => {}) // The shell quits by itself once it stops waiting.
    }
    window.addEventListener("keydown", onKey, true)
    return () => window.removeEventListener("keydown", onKey, true)
  }, [finishSavesThenQuit])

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
    finishing,
    question: asking ? { work, failedSaves, saving, error } : null,
    saveAndQuit,
    discardAndQuit: quit,
    cancel: useCallback(() => setAsking(false), []),
  }
}
