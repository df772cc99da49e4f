import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react"
import { afterEach, describe, expect, it, vi } from "vitest"
import type { EngineClient } from "../core/engine/engineClient"
import { NotificationsProvider } from "../core/shell/Notifications"
import { TestEngineProvider } from "../test-support/TestEngineProvider"
import { VenuesScreen, type VenuesScreenProps } from "./VenuesScreen"

afterEach(() => {
  cleanup()
  localStorage.clear()
})

const screenWith = (props: Partial<VenuesScreenProps> = {}, client: EngineClient | null = null) => (
  <NotificationsProvider>
    <TestEngineProvider client={client}>
      <VenuesScreen active projects={[]} onLinkVenue={async () => {}} onClearVenue={async () => {}} {...props} />
    </TestEngineProvider>
  </NotificationsProvider>
)

// A loaded machine can take seconds over the first render.
describe("VenuesScreen", { timeout: 20_000 }, () => {
  it("a seed query from the Plan switches to Discover with its text, once per seed number", () => {
    const { rerender } = render(screenWith())
    act(() => fireEvent.click(screen.getByRole("radio", { name: "Tracked" })))
    expect(screen.getByRole("searchbox", { name: "Search tracked venues" })).toBeTruthy()
    expect(screen.getByText("Loading venues")).toBeTruthy() // The engine is still connecting.

    rerender(screenWith({ seedQuery: { q: "Nature", n: 1 } }))
    expect((screen.getByRole("searchbox", { name: "Search venues" }) as HTMLInputElement).value).toBe("Nature")

    act(() => fireEvent.click(screen.getByRole("radio", { name: "Tracked" })))
    rerender(screenWith({ seedQuery: { q: "Nature", n: 1 } }))
    expect(screen.getByRole("searchbox", { name: "Search tracked venues" })).toBeTruthy()
  })

  it("says a target is set only once the engine took it, shows a refusal, and takes a manuscript's current target away", async () => {
    const catalogue = [{ venue: { venue_id: "neco", name: "Neural Computation" } }]
    const client = { venues: { search: async () => catalogue } } as unknown as EngineClient
    let answer: () => Promise<void> = async () => {
      throw new Error("manuscript not found")
    }
    const onLinkVenue = vi.fn(() => answer())
    const onClearVenue = vi.fn(() => answer())
    const projects = [
      { id: "m1", title: "Thesis" },
      { id: "m2", title: "Grant", venue: "Neural Computation" },
    ]
    render(screenWith({ projects, onLinkVenue, onClearVenue }, client))
    const card = await screen.findByRole("article", { name: "Neural Computation" })
    const choose = async (title: RegExp) => {
      fireEvent.click(within(card).getByRole("button", { name: "Set as target" }))
      await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: title })))
    }

    await choose(/Thesis/)
    expect(onLinkVenue).toHaveBeenLastCalledWith("Neural Computation", "m1", { id: "neco" })
    expect(screen.getByText("Couldn't set the target venue — manuscript not found")).toBeTruthy()
    expect(screen.queryByText("Set as target for Thesis")).toBeNull()

    answer = async () => {}
    await choose(/Thesis/)
    expect(screen.getByText("Set as target for Thesis")).toBeTruthy()
    expect(screen.queryByText(/Couldn't set the target venue/)).toBeNull()

    await choose(/Grant/)
    expect(onLinkVenue).toHaveBeenCalledTimes(2)
    expect(onClearVenue).toHaveBeenCalledWith("m2")
    expect(screen.queryByRole("menu")).toBeNull()
    expect(screen.getByText("Removed target venue from Grant")).toBeTruthy()

    answer = async () => {
      throw new Error("engine stopped")
    }
    await choose(/Grant/)
    expect(screen.getByText("Couldn't remove the target venue — engine stopped")).toBeTruthy()
  })
})
