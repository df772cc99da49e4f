import { cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, describe, expect, it, vi } from "vitest"
import type { SaveState } from "../common/useSaveMarks"
import { buildCitationGraph } from "./citationGraph"
import { NetworkSelectionCard } from "./NetworkSelectionCard"
import { commonCitation } from "./testCitations"

afterEach(cleanup)

const { nodes } = buildCitationGraph([
  commonCitation("w", {
    title: "Shared Work",
    venue: "Nature",
    authors: ["A", "B", "C", "D"],
    year: 2001,
    doi: "https://doi.org/10.1/w",
    citing_paper_ids: ["p1", "p2"],
    citing_paper_titles: ["First paper", "Second paper"],
  }),
  commonCitation("owned", { citing_paper_ids: ["p1", "p2"], in_local_library: true }),
])
const [paper, , work, owned] = nodes

function renderCard(node = work, saveStates: ReadonlyMap<string, SaveState> = new Map()) {
  const actions = { onSaveCited: vi.fn(), onOpenPaper: vi.fn(), onDismiss: vi.fn() }
  render(<NetworkSelectionCard node={node} saveStates={saveStates} {...actions} />)
  return actions
}

describe("the selection card", () => {
  it("describes a cited work and saves it", () => {
    const { onSaveCited } = renderCard()
    screen.getByText("Shared Work")
    screen.getByText("Nature · A, B, C et al. · 2001 · cited by 2 of yours")
    expect(screen.getByRole("link", { name: "DOI" }).getAttribute("title")).toBe("Open DOI 10.1/w")
    fireEvent.click(screen.getByRole("button", { name: "+ Save to library" }))
    expect(onSaveCited).toHaveBeenCalledWith(work.citation)
  })

  it.each([
    ["in the library", owned, new Map()],
    ["saved from the view", work, new Map([["w", { kind: "saved" }]])],
  ])("marks a work %s instead of offering to save it", (_, node, saveStates) => {
    renderCard(node, saveStates as ReadonlyMap<string, SaveState>)
    screen.getByText("in library ✓")
    expect(screen.queryByRole("button", { name: "+ Save to library" })).toBeNull()
  })

  it("marks a work only once its save has finished, and says why a save failed", () => {
    renderCard(work, new Map([["w", { kind: "saving" }]]))
    screen.getByText("Saving…")
    expect(screen.queryByText("in library ✓")).toBeNull()
    cleanup()
    renderCard(work, new Map([["w", { kind: "failed", message: "database is locked" }]]))
    screen.getByText("Couldn’t save: database is locked")
    screen.getByRole("button", { name: "+ Save to library" })
  })

  it("disables saving a work without a title", () => {
    renderCard({ ...work, citation: { ...work.citation!, title: " " } })
    expect(screen.getByRole("button", { name: "+ Save to library" }).hasAttribute("disabled")).toBe(true)
  })

  it("shows a paper in the library, and dismisses", () => {
    const { onOpenPaper, onDismiss } = renderCard(paper)
    screen.getByText("First paper")
    screen.getByText("In your library")
    fireEvent.click(screen.getByRole("button", { name: "Show in library" }))
    expect(onOpenPaper).toHaveBeenCalledWith("p1")
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }))
    expect(onDismiss).toHaveBeenCalled()
  })
})
