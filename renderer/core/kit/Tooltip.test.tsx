import { afterEach, describe, expect, it, vi } from "vitest"
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { Tooltip } from "./Tooltip"

afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

describe("Tooltip", () => {
  it("names an unnamed child and describes a named one only while shown", () => {
    vi.useFakeTimers()
    render(
      <>
        <Tooltip label="Collapse">
          <button>
            <svg />
          </button>
        </Tooltip>
        <Tooltip label="Saves a version now" delay={150}>
          <button>Save</button>
        </Tooltip>
      </>,
    )
    expect(screen.getByRole("button", { name: "Collapse" })).toBeTruthy()
    const save = screen.getByRole("button", { name: "Save" })
    expect(save.hasAttribute("aria-describedby")).toBe(false)
    fireEvent.pointerEnter(save)
    act(() => vi.advanceTimersByTime(149))
    expect(screen.queryByRole("tooltip")).toBeNull()
    act(() => vi.advanceTimersByTime(1))
    expect(save.getAttribute("aria-describedby")).toBe(screen.getByRole("tooltip").id)
    fireEvent.pointerLeave(save)
    expect(screen.queryByRole("tooltip")).toBeNull()
  })

  it("leaving before the delay shows nothing, and the child's own handlers still run", () => {
    vi.useFakeTimers()
    const onPointerEnter = vi.fn()
    render(
      <Tooltip label="Bold">
        <button onPointerEnter={onPointerEnter}>B</button>
      </Tooltip>,
    )
    const button = screen.getByRole("button")
    fireEvent.pointerEnter(button)
    fireEvent.pointerLeave(button)
    act(() => vi.advanceTimersByTime(500))
    expect(screen.queryByRole("tooltip")).toBeNull()
    expect(onPointerEnter).toHaveBeenCalledTimes(1)
  })

  it("renders the child unchanged when disabled", () => {
    render(
      <Tooltip label="Bold" disabled>
        <button>
          <svg />
        </button>
      </Tooltip>,
    )
    expect(screen.getByRole("button").hasAttribute("aria-label")).toBe(false)
  })
})
