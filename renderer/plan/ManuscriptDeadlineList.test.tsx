import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react"
import { afterEach, describe, expect, it, vi } from "vitest"
import { ManuscriptDeadlineList } from "./ManuscriptDeadlineList"
import type { Manuscript } from "./manuscriptRecords"

afterEach(cleanup)

const ICML = "International Conference on Machine Learning (ICML)"
const manuscripts: Manuscript[] = [
  { id: "m1", title: "Thesis", status: "drafting", venue: { id: "icml", name: ICML } },
  { id: "m2", title: "Grant", status: "drafting" },
]

function renderList() {
  const handlers = { onNavVenues: vi.fn(), onSetVenueByAI: vi.fn(), onOpenInWorkspace: vi.fn(), onClearVenue: vi.fn() }
  render(
    <ManuscriptDeadlineList
      manuscripts={manuscripts}
      onSetStatus={() => {}}
      onSetDeadline={() => {}}
      onClearDeadline={() => {}}
      {...handlers}
    />,
  )
  const row = (title: string) => screen.getAllByRole("row").find((r) => r.textContent?.includes(title))!
  return { handlers, row }
}

// A loaded machine can take seconds over the first render.
describe("ManuscriptDeadlineList", { timeout: 20_000 }, () => {
  it("offers the AI venue finder for a manuscript without a venue, beside choosing one in Venues", () => {
    const { handlers, row } = renderList()
    const open = () => act(() => fireEvent.click(within(row("Grant")).getByRole("button", { name: "Set venue" })))

    open()
    act(() => fireEvent.click(within(screen.getByRole("menu", { name: "Set venue" })).getByText("Set venue by AI")))
    expect(handlers.onSetVenueByAI).toHaveBeenCalledWith(manuscripts[1])
    expect(screen.queryByRole("menu")).toBeNull()

    open()
    act(() => fireEvent.click(screen.getByRole("menuitem", { name: "Browse venues" })))
    expect(handlers.onNavVenues).toHaveBeenCalledWith()
    expect(handlers.onOpenInWorkspace).not.toHaveBeenCalled()
  })

  it("takes a manuscript's target venue away from the venue's card", () => {
    const { handlers, row } = renderList()
    act(() => fireEvent.click(within(row("Thesis")).getByRole("button", { name: ICML })))
    const card = screen.getByRole("dialog", { name: `Venue: ${ICML}` })
    act(() => fireEvent.click(within(card).getByRole("button", { name: "Remove target" })))
    expect(handlers.onClearVenue).toHaveBeenCalledWith("m1")
    expect(screen.queryByRole("dialog")).toBeNull()
    expect(handlers.onOpenInWorkspace).not.toHaveBeenCalled()
  })

  it("shows a long venue name with its acronym kept whole and the full name as the tooltip", () => {
    const { row } = renderList()
    const venue = within(row("Thesis")).getByRole("button", { name: ICML })
    expect(venue.getAttribute("title")).toBe(ICML)
    const acronym = within(venue).getByText("(ICML)")
    expect(acronym.textContent?.trim()).toBe("(ICML)")
    expect(within(venue).getByText("International Conference on Machine Learning")).not.toBe(acronym)
  })
})
