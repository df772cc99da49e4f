import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react"
import { afterEach, describe, expect, it, vi } from "vitest"
import type { AgentTurnRequest } from "../../assistant/agentClient"
import type { AgentStreamEnvelope } from "../../assistant/agentEvents"
import { createEmitter } from "../../core/bridge/emitter"
import type { EngineClient } from "../../core/engine/engineClient"
import { agentSettingsStore } from "../../core/stores/agentSettingsStore"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import { VenueFinderDialog } from "./VenueFinderDialog"

const EDGE_REPLY =
  "Here are the venues I found.\n\n```json\n" +
  JSON.stringify({
    candidates: [
      {
        venueName: "Journal of Tests",
        acronym: "JT",
        kind: "Journal",
        venueId: "jt",
        reasoning: "Fits the topic.",
        deadline: "2030-06-30",
        deadlineSourceUrl: "https://cfp.example.org/jt",
        homepage: "https://example.org/jt",
      },
      {
        venueName: "Local Conference",
        kind: "Conference",
        deadline: "2030-07-15",
        deadlineSourceUrl: "http://localhost/cfp",
      },
      { venueName: "Letters", kind: "journal" },
    ],
  }) +
  "\n```"

type Turn = { request: AgentTurnRequest; finish: (text: string) => void }

/// The agent bridge on `window.fenk`: providers as given, and turns that end when the test finishes them.
function installAgent(ready: boolean) {
  const stream = createEmitter<AgentStreamEnvelope>()
  const turns: Turn[] = []
  const agent = {
    providers: vi.fn(async () => [
      { id: "codex", provider: "codex", installed: ready, authenticated: ready, status: "", detail: "" },
    ]),
    onEvent: stream.subscribe,
    send: vi.fn(
      (request: AgentTurnRequest) =>
        new Promise<void>((resolve) =>
          turns.push({
            request,
            finish(text) {
              stream.emit({
                conversationId: request.conversationId,
                turnId: request.turnId,
                event: { kind: "final-message", text },
              })
              resolve()
            },
          }),
        ),
    ),
    updateConfig: vi.fn(async () => ({})),
  }
  window.fenk = { agent } as never
  return { agent, turns }
}

function open(client: Partial<EngineClient> | null = null) {
  const onConfirm = vi.fn()
  const onClose = vi.fn()
  render(
    <TestEngineProvider client={client as EngineClient | null}>
      <VenueFinderDialog manuscript={{ id: "m1", title: "Sparse attention" }} onConfirm={onConfirm} onClose={onClose} />
    </TestEngineProvider>,
  )
  return { onConfirm, onClose }
}

afterEach(() => {
  cleanup()
  act(() => agentSettingsStore.setWebAccess(true))
  delete window.fenk
})

describe("VenueFinderDialog", () => {
  it("waits for web access, then asks for a web-capable agent", async () => {
    const { agent } = installAgent(false)
    act(() => agentSettingsStore.setWebAccess(false))
    open()
    expect(screen.getByRole("dialog", { name: "Set venue by AI" })).toBeTruthy()
    screen.getByText("Agent web access is off")
    expect(agent.providers).not.toHaveBeenCalled()
    act(() => agentSettingsStore.setWebAccess(true))
    await screen.findByText("A web-capable agent is required")
    expect(agent.send).not.toHaveBeenCalled()
  })

  it("runs one turn with the manuscript's evidence and shows the candidates it keeps", async () => {
    const { turns } = installAgent(true)
    const evidence = vi.fn(async () => ({
      papers: [
        {
          paper: { title: "Longformer", citekey: "beltagy2020" },
          top_evidence: [{ text: "Windows  keep it\nlinear." }],
        },
      ],
    }))
    const { onConfirm, onClose } = open({ manuscripts: { evidence } } as never)
    await waitFor(() => expect(turns).toHaveLength(1))
    expect(evidence).toHaveBeenCalledWith("m1")
    const { request } = turns[0]
    expect(request.conversationId).toBe("venue-agent:m1")
    expect(request.prompt).toContain(
      '- Longformer (beltagy2020)\n\nEvidence excerpts from the manuscript context:\n- "Windows keep it linear."',
    )
    // Shown once the dialog draws after the run's first step, which a busy machine may not have done yet.
    await screen.findByText(/Analyzing your manuscript…/)

    act(() => turns[0].finish(EDGE_REPLY))
    const first = (await screen.findByText("Journal of Tests")).closest(".venue-finder__card") as HTMLElement
    expect(first.textContent).toContain("(JT)")
    // Written in the user's locale, never as the raw text.
    expect(first.textContent).toMatch(/Deadline \S.*2030 source/)
    expect(first.textContent).not.toContain("2030-06-30")
    expect(screen.getByRole("link", { name: "source" }).getAttribute("href")).toBe("https://cfp.example.org/jt")
    expect(screen.getByRole("link", { name: "Venue page" }).getAttribute("rel")).toBe("noopener noreferrer")
    const local = screen.getByText("Local Conference").closest(".venue-finder__card") as HTMLElement
    expect(local.textContent).toContain("Deadline unknown")
    const letters = screen.getByText("Letters").closest(".venue-finder__card") as HTMLElement
    expect(letters.textContent).toContain("Venue")
    screen.getByText(/Deadlines link to the call-for-papers page/)

    fireEvent.click(screen.getAllByRole("button", { name: "Set as target" })[0])
    expect(onConfirm).toHaveBeenCalledWith(expect.objectContaining({ venueId: "jt", deadline: "2030-06-30" }))
    expect(onClose).toHaveBeenCalledTimes(1)
  })

  it("goes on without evidence when the engine refuses, and shows a failed reply", async () => {
    const { turns } = installAgent(true)
    open({ manuscripts: { evidence: async () => Promise.reject(new Error("manuscript not found")) } } as never)
    await waitFor(() => expect(turns).toHaveLength(1))
    expect(turns[0].request.prompt).toContain("(no linked papers)")
    expect(turns[0].request.prompt).toContain("(no indexed evidence)")
    act(() => turns[0].finish("I could not find anything."))
    await screen.findByText("Couldn’t find venues")
    screen.getByText("The AI returned an unreadable response.")
  })

  it("drops the run's answer when web access is turned off meanwhile", async () => {
    const { turns } = installAgent(true)
    open()
    await waitFor(() => expect(turns).toHaveLength(1))
    act(() => agentSettingsStore.setWebAccess(false))
    screen.getByText("Agent web access is off")
    await act(async () => turns[0].finish(EDGE_REPLY))
    screen.getByText("Agent web access is off")
    expect(screen.queryByText("Journal of Tests")).toBeNull()
  })
})
