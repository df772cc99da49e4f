// Shown where a screen needs the engine and it cannot be reached: a short wait first, as a restart is often on its
// way, then the failure with a way to try again.
import { useEffect, useState } from "react"
import { getBridge } from "../bridge/bridge"
import { EmptyState, LoadingDots } from "../kit"
import { useEngineConnection } from "./EngineProvider"

export const NOTICE_GRACE_MS = 6000

/// `action` names what cannot be done, in lower case: "venue discovery".
export function EngineUnavailableNotice({ action }: { action: string }) {
  const { retry } = useEngineConnection()
  const [waited, setWaited] = useState(false)
  useEffect(() => {
    if (waited) return
    const timer = setTimeout(() => setWaited(true), NOTICE_GRACE_MS)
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
