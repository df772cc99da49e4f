import { cleanup, render } from "@testing-library/react"
import { afterEach, beforeEach, expect, it, vi } from "vitest"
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
  const list = (streaming: boolean) => (
    <MessageList
      messages={[{ id: "q", role: "user", text: "How?" }, answer]}
      streaming={streaming}
      activity={[]}
      status={null}
      pendingPermission={null}
      grounding={false}
      emptyState={EMPTY_STATES.references}
      links={null}
      onRespondPermission={none}
      onSuggestion={none}
    />
  )
  const { container, rerender } = render(list(true))
  const shown = () => container.querySelector('[data-role="assistant"]')!
  expect(shown().textContent).toContain("Run it with the ` key.")
  expect(shown().querySelector("code")).toBeNull()
  expect(shown().querySelector("strong")?.textContent).toBe("bold")
  rerender(list(false))
  expect(shown().querySelector("strong")).toBeNull() // Finished, the unclosed ** is text as written.
})
