import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, beforeEach, expect, it, vi } from "vitest"
import { installFakeBridge, type FakeBridge } from "../../test-support/fakeBridge"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import { ENGINE_RECOVERED_EVENT } from "./engineConnection"
import { EngineUnavailableNotice } from "./EngineUnavailableNotice"

let bridge: FakeBridge
beforeEach(() => {
  vi.useFakeTimers()
  bridge = installFakeBridge({ engine_restart: () => null })
})
afterEach(() => {
  cleanup()
  window.dispatchEvent(new CustomEvent(ENGINE_RECOVERED_EVENT))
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

it("shown again before the engine is back, it says so at once; once it was back, it waits anew", () => {
  const notice = () =>
    render(
      <TestEngineProvider status="unreachable">
        <EngineUnavailableNotice action="venue discovery" />
      </TestEngineProvider>,
    )
  notice()
  act(() => void vi.advanceTimersByTime(6000))
  cleanup() // A retry of the connection: "connecting" for a moment.
  notice()
  expect(screen.getByRole("alert").textContent).toBe("Venue discovery is unavailable — try again")
  cleanup()
  window.dispatchEvent(new CustomEvent(ENGINE_RECOVERED_EVENT))
  notice()
  expect(screen.queryByRole("alert")).toBeNull()
  expect(screen.getByText("Loading")).toBeTruthy()
})
