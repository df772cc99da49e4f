// One run of the venue finder per opening: gate on web access and a web-capable agent, gather the manuscript's
// context from the engine, run one agent turn, show its candidates.
//
//   web access off ──> gating "web-disabled" (waits for the setting)
//   web access on ──> running ──> gating "needs-web-agent" | done | error
//
// A new manuscript id or a change of the setting starts again and drops what the old run still reports; the
// agent turn itself is left to finish.
import { useEffect, useLayoutEffect, useRef, useState } from "react"
import { getAgentClient } from "../../assistant/agentBridge"
import { useEngineClient } from "../../core/engine/useEngineClient"
import { useAgentWebAccess } from "../../core/stores/agentSettingsStore"
import { pickWebAgentProvider, runVenueAgentTurn, venueConversationId } from "./venueAgentTurn"
import { buildVenueContext, buildVenuePrompt } from "./venuePrompt"
import type { VenueCandidate } from "./venueReply"
import { failureText } from "../useVenueSearch"

export type VenueFinderPhase =
  | { phase: "gating"; reason: "web-disabled" | "needs-web-agent" }
  | { phase: "running"; activity: string }
  | { phase: "done"; candidates: VenueCandidate[] }
  | { phase: "error"; message: string }

export type FinderManuscript = { id: string; title: string }

const starting = (webAccess: boolean): VenueFinderPhase =>
  webAccess ? { phase: "running", activity: "Starting…" } : { phase: "gating", reason: "web-disabled" }

export function useVenueFinder(manuscript: FinderManuscript): VenueFinderPhase {
  const webAccess = useAgentWebAccess()
  const client = useEngineClient()
  const [phase, setPhase] = useState<VenueFinderPhase>(() => starting(webAccess))
  // Read when a run starts: a new title or connection alone does not start another run.
  const current = useRef({ client, title: manuscript.title })
  useLayoutEffect(() => {
    current.current = { client, title: manuscript.title }
  })

  const id = manuscript.id
  useEffect(() => {
    setPhase(starting(webAccess))
    if (!webAccess) return
    let live = true
    const show = (next: VenueFinderPhase) => {
      if (live) setPhase(next)
    }
    const run = async () => {
      const bridge = getAgentClient()
      const { client, title } = current.current
      const provider = await pickWebAgentProvider(bridge)
      if (!provider) return show({ phase: "gating", reason: "needs-web-agent" })
      show({ phase: "running", activity: "Analyzing your manuscript…" })
      const evidence = client ? await client.manuscripts.evidence(id).catch(() => null) : null
      const prompt = buildVenuePrompt(buildVenueContext(title, evidence))
      const candidates = await runVenueAgentTurn(bridge, {
        conversationId: venueConversationId(id),
        provider,
        prompt,
        onActivity: (activity) => show({ phase: "running", activity }),
      })
      show({ phase: "done", candidates })
    }
    run().catch((failure: unknown) => show({ phase: "error", message: failureText(failure) }))
    return () => {
      live = false
    }
  }, [id, webAccess])

  return phase
}
