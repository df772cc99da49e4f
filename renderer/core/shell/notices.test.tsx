import { act, render, renderHook, screen } from "@testing-library/react"
import { afterEach, beforeEach, expect, it, vi } from "vitest"
import { NotificationsProvider, useNotify } from "./Notifications"
import { useCopyFeedback } from "./useCopyFeedback"

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

it("an info notice lasts 3 s and an error 6 s; a click dismisses one at once", () => {
  let notify: ReturnType<typeof useNotify>["notify"] = () => 0
  function Raiser() {
    notify = useNotify().notify
    return null
  }
  render(
    <NotificationsProvider>
      <Raiser />
    </NotificationsProvider>,
  )
  act(() => {
    notify("Deleted 1 reference", "info")
    notify("Couldn't delete 1 of 2 references")
    notify("dismiss me", "info")
  })
  act(() => screen.getByText("dismiss me").click())
  expect(screen.queryByText("dismiss me")).toBeNull()
  act(() => void vi.advanceTimersByTime(3000))
  expect(screen.queryByText("Deleted 1 reference")).toBeNull()
  expect(screen.getByText("Couldn't delete 1 of 2 references")).toBeTruthy()
  act(() => void vi.advanceTimersByTime(3000))
  expect(screen.queryByText("Couldn't delete 1 of 2 references")).toBeNull()
})

it("a second copy within 1.5 s keeps the mark for 1.5 s after it", () => {
  const { result } = renderHook(() => useCopyFeedback())
  act(() => result.current.copy("citekey", "smith2020"))
  act(() => void vi.advanceTimersByTime(1000))
  act(() => result.current.copy("doi", "10.1/x"))
  act(() => void vi.advanceTimersByTime(1000))
  expect(result.current.copied).toBe("doi")
  act(() => void vi.advanceTimersByTime(500))
  expect(result.current.copied).toBeNull()
})

it("a notice with an action runs it and goes; one can be dismissed by its id", () => {
  let notify: ReturnType<typeof useNotify> | null = null
  function Raiser() {
    notify = useNotify()
    return null
  }
  render(
    <NotificationsProvider>
      <Raiser />
    </NotificationsProvider>,
  )
  const undo = vi.fn()
  let id = 0
  act(() => {
    notify!.notify("Untracked", "info", { action: { label: "Undo", run: undo }, lifetimeMs: 6000 })
    id = notify!.notify("Set as target for Draft", "info")
  })
  act(() => screen.getByRole("button", { name: "Undo" }).click())
  expect(undo).toHaveBeenCalledTimes(1)
  expect(screen.queryByText("Untracked")).toBeNull()
  act(() => notify!.dismiss(id))
  expect(screen.queryByText("Set as target for Draft")).toBeNull()
})
