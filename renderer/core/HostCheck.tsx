import { useEngineStatus } from "./engine/useEngineStatus"

const STATUS_TEXT = {
  connecting: "Connecting to the local engine…",
  warming: "The local engine is starting…",
  ready: "Local engine ready",
  unreachable: "Local engine not reachable",
} as const

// First page until the app shell exists: shows whether the bridge and the engine connection work.
export function HostCheck() {
  const status = useEngineStatus()
  return (
    <main style={{ fontFamily: "system-ui, sans-serif", padding: 32 }}>
      <h1 style={{ fontWeight: 600 }}>Fenk</h1>
      <p data-testid="host-state">{window.fenk ? "Running inside Fenk" : "Not running inside the Fenk desktop app"}</p>
      <p data-testid="engine-status" data-status={status}>
        {STATUS_TEXT[status]}
      </p>
    </main>
  )
}
