// Continues the turns a lost connection broke, once the window is back online or the machine woke up.
import { useEffect } from "react"
import { getBridge } from "../core/bridge/bridge"
import { resumeInterruptedTurns } from "../assistant/conversationStore"

export const RESUME_DELAY_MS = 800

/// Mounted once by the app, whatever tab is open.
export function useResumeRecovery() {
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined
    const later = () => {
      clearTimeout(timer)
      // Give the network (or the engine after a wake-up) a moment before the turns go out again.
      timer = setTimeout(() => {
        if (navigator.onLine !== false) resumeInterruptedTurns()
      }, RESUME_DELAY_MS)
    }
    window.addEventListener("online", later)
    const stopResume = getBridge()?.onResumed(later)
    return () => {
      clearTimeout(timer)
      window.removeEventListener("online", later)
      stopResume?.()
    }
  }, [])
}
