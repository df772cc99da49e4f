// The application, and what the local engine can do: asked once for every engine client that appears.
import { useEffect, useState } from "react"
import { useEngineConnection } from "../../core/engine/EngineProvider"
import { Card } from "../../core/kit"

const CAPABILITY_ROWS = [
  ["embeddings", "Embeddings (semantic retrieval)"],
  ["retrieval", "Retrieval index"],
  ["chat_streaming", "Chat streaming"],
  ["reranking", "Reranking"],
] as const

type Capabilities = Record<string, unknown> & { notes?: unknown }
type CardState = { kind: "loading" } | { kind: "failed"; error: string } | { kind: "ready"; capabilities: Capabilities }

function useCapabilities(): CardState {
  const { client, status } = useEngineConnection()
  // A warming engine already answers this route.
  const ready = client
  const [answer, setAnswer] = useState<{ client: unknown; state: CardState } | null>(null)

  useEffect(() => {
    if (!ready) return
    let live = true
    ready.capabilities().then(
      (capabilities) =>
        live && setAnswer({ client: ready, state: { kind: "ready", capabilities: capabilities ?? {} } }),
      (error: unknown) =>
        live &&
        setAnswer({
          client: ready,
          state: { kind: "failed", error: error instanceof Error ? error.message : String(error) },
        }),
    )
    return () => {
      live = false
    }
  }, [ready])

  if (!ready)
    return status === "unreachable" ? { kind: "failed", error: "Local engine not reachable" } : { kind: "loading" }
  return answer?.client === ready ? answer.state : { kind: "loading" }
}

export function AboutSection() {
  const card = useCapabilities()
  return (
    <>
      <div className="settings__about">
        <div className="settings__card-title">Fenk Research</div>
        <div className="settings__muted">Version 0.1</div>
        <div className="settings__local">
          <span className="settings__dot settings__dot--success" aria-hidden />
          Runs locally — your library and drafts stay on this machine; questions go to your own Codex or Claude account.
        </div>
      </div>
      <Card className="settings__card" padding="md">
        <div className="settings__card-title">Local engine</div>
        <EngineCard state={card} />
      </Card>
    </>
  )
}

function EngineCard({ state }: { state: CardState }) {
  switch (state.kind) {
    case "loading":
      return <div className="settings__muted">Checking engine capabilities…</div>
    case "failed":
      return <div className="settings__error">Engine not reachable — {state.error}</div>
    case "ready": {
      const notes = Array.isArray(state.capabilities.notes) ? state.capabilities.notes : []
      return (
        <>
          <ul className="settings__list" aria-label="Engine capabilities">
            {CAPABILITY_ROWS.map(([key, label]) => {
              const on = state.capabilities[key] === true
              return (
                <li key={key} className="settings__list-row">
                  <span className={`settings__dot settings__dot--${on ? "success" : "off"}`} aria-hidden />
                  <span className="settings__list-name">{label}</span>
                  <span className="settings__muted">{on ? "on" : "off"}</span>
                </li>
              )
            })}
          </ul>
          {notes.map((note, index) => (
            <div key={index} className="settings__muted">
              {String(note)}
            </div>
          ))}
        </>
      )
    }
    default: {
      const never: never = state
      return never
    }
  }
}
