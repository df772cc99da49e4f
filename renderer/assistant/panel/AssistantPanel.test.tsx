import { cleanup, render, screen } from "@testing-library/react"
import type { ReactElement } from "react"
import { afterEach, beforeEach, expect, it, vi } from "vitest"
import { LibraryRightPanel } from "../../library/LibraryRightPanel"
import { PlanAssistantPanel } from "../../plan/PlanAssistantPanel"
import { ReaderInspector } from "../../reader/ReaderInspector"
import { AssistantPanel } from "./AssistantPanel"
import { stubResizeObserver } from "../../test-support/stubResizeObserver"

beforeEach(stubResizeObserver)
afterEach(() => {
  cleanup()
  vi.unstubAllGlobals()
})

const none = () => {}
const readerPanel = {
  open: true,
  setOpen: none,
  tab: "ai" as const,
  setTab: none,
  editingId: null,
  setEditingId: none,
  viewContext: () => ({
    surface: "pdf" as const,
    pdf: { filePath: "/p.pdf", title: "P", paperId: null, page: 1, pageCount: 1, translated: false },
  }),
}

const header = () => screen.getByTestId("assistant-panel").querySelector(".assistant-header")

it("on its own, the panel heads itself with the assistant's name", () => {
  render(<AssistantPanel page="plan" />)
  expect(screen.getByRole("heading", { name: "Planning assistant" })).toBeTruthy()
  expect(header()?.classList.contains("assistant-header--compact")).toBe(false)
})

// A suggestion is a question its screen's turn carries the material for: the Plan's turn carries only the selected
// manuscript and Venues' nothing, so neither offers one.
it.each([
  ["plan", []],
  ["venues", []],
  ["reviews", ["Summarize the submission", "Weigh its evidence", "Draft my review"]],
  ["references", ["Summarize this document", "Find related work", "Check its citations"]],
  ["workspace", ["Summarize this document", "Find related work", "Check its citations"]],
] as const)("an empty %s panel suggests only what its screen's turn can answer", (page, expected) => {
  render(<AssistantPanel page={page} />)
  const suggestions = [...document.querySelectorAll(".assistant-empty__suggestions button")].map((b) => b.textContent)
  expect(suggestions).toEqual(expected)
  expect(screen.getByText("What should we look into?")).toBeTruthy()
})

it.each<[string, ReactElement, string]>([
  ["the Plan", <PlanAssistantPanel open onOpenChange={none} selected={null} />, "Planning assistant"],
  [
    "the Library",
    <LibraryRightPanel open onOpenChange={none} tab="ai" onTabChange={none} getViewContext={none} detail={null} />,
    "Library assistant",
  ],
  [
    "the reader",
    <ReaderInspector
      paperId="p1"
      assistantPage="references"
      panel={readerPanel}
      annotations={{} as never}
      onJump={none}
    />,
    "Library assistant",
  ],
  [
    "the reader of a review's submission",
    <ReaderInspector
      paperId="p1"
      assistantPage="reviews"
      panel={readerPanel}
      annotations={{} as never}
      onJump={none}
    />,
    "Review assistant",
  ],
])("embedded in %s, the panel shows its compact header", (_, element, name) => {
  render(element)
  expect(header()?.classList.contains("assistant-header--compact")).toBe(true)
  expect(header()?.textContent).toContain(name)
  expect(screen.queryByRole("heading", { name })).toBeNull()
  expect(screen.getByRole("button", { name: "New chat" })).toBeTruthy()
})
