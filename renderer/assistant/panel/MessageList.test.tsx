import { cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, beforeEach, expect, it, vi } from "vitest"
import { EngineClient } from "../../core/engine/engineClient"
import { NotificationsProvider } from "../../core/shell/Notifications"
import { startLoopbackServer } from "../../test-support/loopbackServer"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import type { ChatMessage } from "../conversationStore"
import { EMPTY_STATES } from "./emptyState"
import { MessageList } from "./MessageList"
import { stubResizeObserver } from "../../test-support/stubResizeObserver"

beforeEach(stubResizeObserver)
afterEach(() => {
  cleanup()
  vi.unstubAllGlobals()
})

const none = () => {}
const tool = {
  id: "a1",
  kind: "tool" as const,
  text: "Searching papers",
  label: "Searching papers",
  status: "completed",
}

function listOf(messages: ChatMessage[], streaming: boolean, provider: "codex" | "claude" = "claude") {
  return (
    <MessageList
      messages={messages}
      streaming={streaming}
      activity={[]}
      status={null}
      pendingPermission={null}
      grounding={false}
      emptyState={EMPTY_STATES.references}
      links={null}
      provider={provider}
      onRespondPermission={none}
      onSuggestion={none}
    />
  )
}

it("closes only the text run a streaming answer is writing: an earlier run keeps its lone backtick as typed", () => {
  const answer: ChatMessage = {
    id: "a",
    role: "assistant",
    text: "Run it with the ` key.Now **bold",
    activities: [tool],
    timeline: [
      { kind: "text", id: "t1", text: "Run it with the ` key." },
      { kind: "activity", activityId: "a1" },
      { kind: "text", id: "t2", text: "Now **bold" },
    ],
  }
  const list = (streaming: boolean) => listOf([{ id: "q", role: "user", text: "How?" }, answer], streaming)
  const { container, rerender } = render(list(true))
  const shown = () => container.querySelector('[data-role="assistant"]')!
  expect(shown().textContent).toContain("Run it with the ` key.")
  expect(shown().querySelector("code")).toBeNull()
  expect(shown().querySelector("strong")?.textContent).toBe("bold")
  rerender(list(false))
  expect(shown().querySelector("strong")).toBeNull() // Finished, the unclosed ** is text as written.
})

it("shows a tool row with what it was asked", () => {
  const asked = { ...tool, status: "in_progress", input: { query: "quokkas", limit: 5 } }
  const answer: ChatMessage = {
    id: "a",
    role: "assistant",
    text: "",
    activities: [asked],
    timeline: [{ kind: "activity", activityId: "a1" }],
  }
  const { container } = render(listOf([{ id: "q", role: "user", text: "Quokkas?" }, answer], true))
  expect(container.querySelector('[data-testid="assistant-tool-row"]')?.textContent).toBe("Searching papersquokkas")
})

it("says a codex answer shows once codex has finished, until text arrives", () => {
  const question: ChatMessage = { id: "q", role: "user", text: "Why?" }
  const note = "Codex shows its answer when it has finished."
  const { container, rerender } = render(listOf([question], true, "codex"))
  expect(container.textContent).toContain(note)
  rerender(listOf([question], true, "claude"))
  expect(container.textContent).not.toContain(note)
  rerender(listOf([question, { id: "a", role: "assistant", text: "Because." }], true, "codex"))
  expect(container.textContent).not.toContain(note)
  rerender(listOf([question], false, "codex"))
  expect(container.textContent).not.toContain(note)
})

it("says why a citation's paper could not be opened", async () => {
  const server = await startLoopbackServer((_, response) => {
    response.writeHead(404, { "Content-Type": "application/json" })
    response.end(JSON.stringify({ detail: "reference not found" }))
  })
  try {
    const evidence = [{ text: "Quokkas live on Rottnest.", citekey: "smith", title: "Quokkas", page_no: 7 }]
    const answer: ChatMessage = {
      id: "a",
      role: "assistant",
      text: "They live on an island [^e1].",
      evidence: [{ ...evidence[0], paper_id: "p_gone", file_id: "f_gone", rects: [], confidence: 0.9 }],
    }
    render(
      <NotificationsProvider>
        <TestEngineProvider client={new EngineClient({ baseUrl: server.baseUrl, token: "t" })}>
          {listOf([{ id: "q", role: "user", text: "Where?" }, answer], false)}
        </TestEngineProvider>
      </NotificationsProvider>,
    )
    fireEvent.click(screen.getByRole("button", { name: "Citation 1: smith, p. 7" }))
    expect((await screen.findByText(/^Couldn't open the cited paper/)).textContent).toBe(
      "Couldn't open the cited paper — reference not found",
    )
  } finally {
    await server.close()
  }
})
