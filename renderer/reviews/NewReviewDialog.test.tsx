import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, describe, expect, it, vi } from "vitest"
import { installFakeBridge, type FakeBridge } from "../test-support/fakeBridge"
import { NewReviewDialog } from "./NewReviewDialog"

let bridge: FakeBridge | undefined
afterEach(() => {
  cleanup()
  bridge?.uninstall()
  bridge = undefined
})

const choose = () => screen.getByRole("button", { name: "Choose PDF" }) as HTMLButtonElement

describe("NewReviewDialog", () => {
  it("offers no picker without a host", () => {
    render(<NewReviewDialog onCreate={vi.fn()} onClose={() => {}} error={null} />)
    expect(choose().disabled).toBe(true)
  })

  it("shows the chosen file's name and the picker's failure, and creates with the chosen path", async () => {
    let answer: () => unknown = () => {
      throw "the dialog could not open"
    }
    bridge = installFakeBridge({ library_pick_pdfs: () => answer() })
    const onCreate = vi.fn(async () => null)
    render(<NewReviewDialog onCreate={onCreate} onClose={() => {}} error={null} />)
    await act(async () => fireEvent.click(choose()))
    expect(screen.getByText("the dialog could not open")).toBeTruthy()
    answer = () => ["C:\\papers\\sub 12.pdf", "/other.pdf"]
    await act(async () => fireEvent.click(choose()))
    expect(screen.queryByText("the dialog could not open")).toBeNull()
    expect(screen.getByText("sub 12.pdf")).toBeTruthy()
    answer = () => []
    await act(async () => fireEvent.click(choose()))
    expect(screen.getByText("sub 12.pdf")).toBeTruthy()

    fireEvent.change(screen.getByPlaceholderText("Paper title or submission ID"), { target: { value: "Paper 7" } })
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Create" })))
    expect(onCreate).toHaveBeenCalledWith({
      title: "Paper 7",
      venueName: "",
      dueDate: "",
      pdfPath: "C:\\papers\\sub 12.pdf",
    })
  })
})
