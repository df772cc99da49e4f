import { afterEach, describe, expect, it, vi } from "vitest"
import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react"
import { useConfirm } from "./ConfirmDialog"
import { SelectableRow } from "./sidePanelRows"
import { usePanelLayout } from "./usePanelLayout"
import { aiPanelStore } from "../stores/aiPanelStore"

afterEach(cleanup)

describe("useConfirm", () => {
  it("answers true on confirm, and a second request answers the open one false", async () => {
    const { result } = renderHook(() => useConfirm())
    let first!: Promise<boolean>
    act(() => void (first = result.current.confirm({ title: "Delete this paper?" })))
    let second!: Promise<boolean>
    act(() => void (second = result.current.confirm({ title: "Delete two papers?", danger: true })))
    await expect(first).resolves.toBe(false)
    render(<>{result.current.confirmDialog}</>)
    fireEvent.click(screen.getByRole("button", { name: "Confirm" }))
    await expect(second).resolves.toBe(true)
    expect(result.current.confirmDialog).toBeNull()
  })
})

describe("usePanelLayout", () => {
  it("flips both panels on the window events while enabled, the right one through the shared store", () => {
    aiPanelStore.set("workspace", false)
    const { result, rerender } = renderHook((enabled: boolean) => usePanelLayout({ enabled, aiScope: "workspace" }), {
      initialProps: true,
    })
    act(() => {
      window.dispatchEvent(new Event("wq:toggle-left-panel"))
      window.dispatchEvent(new Event("wq:toggle-right-panel"))
    })
    expect([result.current.leftOpen, result.current.rightOpen, aiPanelStore.get("workspace")]).toEqual([
      false,
      true,
      true,
    ])
    rerender(false)
    act(() => void window.dispatchEvent(new Event("wq:toggle-left-panel")))
    expect(result.current.leftOpen).toBe(false)
  })
})

describe("SelectableRow", () => {
  it("is a button that Enter and Space run, but not keys from a control inside it", () => {
    const onClick = vi.fn()
    render(
      <SelectableRow onClick={onClick} trailing={<input aria-label="Rename" />}>
        Thesis
      </SelectableRow>,
    )
    const row = screen.getByRole("button", { name: /Thesis/ })
    expect(row.tabIndex).toBe(0)
    fireEvent.keyDown(row, { key: "Enter" })
    fireEvent.keyDown(row, { key: " " })
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Rename" }), { key: "Enter" })
    expect(onClick).toHaveBeenCalledTimes(2)
  })
})
