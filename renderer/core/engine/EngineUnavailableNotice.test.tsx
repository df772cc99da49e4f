import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, beforeEach, expect, it, vi } from "vitest"
import { installFakeBridge, type FakeBridge } from "../../test-support/fakeBridge"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import { EngineUnavailableNotice } from "./EngineUnavailableNotice"

let bridge: FakeBridge
beforeEach(() => {
  vi.useFakeTimers()
  bridge = installFakeBridge({ engine_restart: () => null })
})
afterEach(() => {
  cleanup()
  bridge.uninstall()
  vi.useRealTimers()
})

it("waits 6 s before it says the action is unavailable; trying again restarts the engine and reconnects", () => {
  const retry = vi.fn()
  render(
    <TestEngineProvider status="unreachable" retry={retry}>
      <EngineUnavailableNotice action="venue discovery" />
    </TestEngineProvider>,
  )
  expect(screen.getByText("Loading")).toBeTruthy()
  act(() => void vi.advanceTimersByTime(5999))
  expect(screen.queryByRole("alert")).toBeNull()
  act(() => void vi.advanceTimersByTime(1))
  expect(screen.getByRole("alert").textContent).toBe("Venue discovery is unavailable — try again")
  act(() => fireEvent.click(screen.getByRole("button", { name: "try again" })))
  expect(bridge.fake.callsOf("engine_restart")).toHaveLength(1)
  expect(retry).toHaveBeenCalledTimes(1)
  expect(screen.queryByRole("alert")).toBeNull()
})
