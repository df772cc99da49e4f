// Shown where a screen needs the engine and it cannot be reached: a short wait first, as a restart is often on its
// way, then the failure with a way to try again.
import { useEffect, useState } from "react"
import { getBridge } from "../bridge/bridge"
import { EmptyState, LoadingDots } from "../kit"
import { useEngineConnection } from "./EngineProvider"
import { ENGINE_RECOVERED_EVENT } from "./engineConnection"

export const NOTICE_GRACE_MS = 6000

// The connection's own retries start each attempt at "connecting", which takes the notice away for a moment: shown
// again before the engine is back, it still says so, with "try again" under the pointer, instead of waiting anew.
let failureShown = false
if (typeof window !== "undefined") window.addEventListener(ENGINE_RECOVERED_EVENT, () => (failureShown = false))

/// `action` names what cannot be done, in lower case: "venue discovery".
export function EngineUnavailableNotice({ action }: { action: string }) {
  const { retry } = useEngineConnection()
  const [waited, setWaited] = useState(failureShown)
  useEffect(() => {
    if (waited) return
    const timer = setTimeout(() => {
      failureShown = true
      setWaited(true)
    }, NOTICE_GRACE_MS)
    return () => clearTimeout(timer)
  }, [waited])

  if (!waited)
    return (
      <EmptyState
        variant="fill"
        title={
          <>
            Loading
            <LoadingDots />
          </>
        }
      />
    )
  const tryAgain = () => {
    failureShown = false
    setWaited(false)
    void getBridge()
      ?.restartEngine()
      .catch(() => {}) // The connection's next attempt reports whether the engine came back.
    retry()
  }
  return (
    <div role="alert">
      <EmptyState
        variant="fill"
        tone="error"
        title={
          <>
            {action.charAt(0).toUpperCase() + action.slice(1)} is unavailable —{" "}
            <button type="button" className="kit-link-button" onClick={tryAgain}>
              try again
            </button>
          </>
        }
      />
    </div>
  )
}
