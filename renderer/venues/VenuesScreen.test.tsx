import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, expect, it } from "vitest"
import { NotificationsProvider } from "../core/shell/Notifications"
import { TestEngineProvider } from "../test-support/TestEngineProvider"
import { VenuesScreen } from "./VenuesScreen"

afterEach(() => {
  cleanup()
  localStorage.clear()
})

const screenWith = (seedQuery?: { q: string; n: number }) => (
  <NotificationsProvider>
    <TestEngineProvider>
      <VenuesScreen active projects={[]} onLinkVenue={() => {}} onClearVenue={() => {}} seedQuery={seedQuery} />
    </TestEngineProvider>
  </NotificationsProvider>
)

it("a seed query from the Plan switches to Discover with its text, once per seed number", () => {
  const { rerender } = render(screenWith())
  act(() => fireEvent.click(screen.getByRole("radio", { name: "Tracked" })))
  expect(screen.getByRole("searchbox", { name: "Search tracked venues" })).toBeTruthy()
  expect(screen.getByText("Loading venues")).toBeTruthy() // The engine is still connecting.

  rerender(screenWith({ q: "Nature", n: 1 }))
  expect((screen.getByRole("searchbox", { name: "Search venues" }) as HTMLInputElement).value).toBe("Nature")

  act(() => fireEvent.click(screen.getByRole("radio", { name: "Tracked" })))
  rerender(screenWith({ q: "Nature", n: 1 }))
  expect(screen.getByRole("searchbox", { name: "Search tracked venues" })).toBeTruthy()
})
