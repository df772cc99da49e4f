import { cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import type { Manuscript } from "../../plan/manuscriptRecords"
import { HomeScreen } from "./HomeScreen"
import { recordRecentManuscript } from "./recentManuscripts"

const manuscripts = (count: number): Manuscript[] =>
  Array.from({ length: count }, (_, i) => ({
    id: `m${i}`,
    title: `Paper ${i}`,
    status: "drafting",
    root: `/home/ada/p/${i}`,
  }))

describe("HomeScreen", () => {
  beforeEach(() => localStorage.clear())
  afterEach(cleanup)

  it.each([
    [8, 6, "View all (8)"],
    [6, 6, null],
    [0, 0, null],
  ])("with %i manuscripts lists %i recent ones", (count, shown, viewAll) => {
    const onNav = vi.fn()
    render(<HomeScreen onNav={onNav} manuscripts={manuscripts(count)} onOpenRecent={() => {}} />)
    expect(screen.queryAllByRole("button", { name: /^Paper/ })).toHaveLength(shown)
    expect(screen.queryByText("Recent") !== null).toBe(count > 0)
    if (viewAll) {
      fireEvent.click(screen.getByRole("button", { name: viewAll }))
      expect(onNav).toHaveBeenCalledWith("plan")
    } else expect(screen.queryByRole("button", { name: /View all/ })).toBeNull()
  })

  it("lists the recently opened first and opens the clicked one", () => {
    recordRecentManuscript("m5")
    recordRecentManuscript("m3")
    const onOpenRecent = vi.fn()
    render(<HomeScreen onNav={() => {}} manuscripts={manuscripts(8)} onOpenRecent={onOpenRecent} />)
    const rows = screen.getAllByRole("button", { name: /^Paper/ })
    expect(rows.map((row) => row.getAttribute("aria-label"))).toEqual([
      "Paper 3",
      "Paper 5",
      "Paper 0",
      "Paper 1",
      "Paper 2",
      "Paper 4",
    ])
    expect(rows[0].textContent).toBe("P3Paper 3~/p")
    fireEvent.click(rows[0])
    expect(onOpenRecent).toHaveBeenCalledWith(expect.objectContaining({ id: "m3" }))
  })
})
