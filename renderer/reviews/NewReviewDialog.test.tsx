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

describe("NewReviewDialog", { timeout: 20_000 }, () => {
  it("offers no picker without a host", () => {
    render(<NewReviewDialog onCreate={vi.fn()} onClose={() => {}} error={null} />)
    expect(choose().disabled).toBe(true)
  })

  it("shows the chosen file's name and the picker's failure, and creates with the chosen path", async () => {
    let answer: () => unknown = () => {
      throw "the dialog could not open"
    }
    bridge = installFakeBridge({
      library_pick_pdfs: (args) => {
        expect(args).toEqual({ purpose: "review" })
        return answer()
      },
    })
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

  it("takes a typed due date, and says what is wrong with one it cannot read instead of creating", async () => {
    const onCreate = vi.fn(async () => null)
    render(<NewReviewDialog onCreate={onCreate} onClose={() => {}} error={null} />)
    fireEvent.change(screen.getByPlaceholderText("Paper title or submission ID"), { target: { value: "Paper 7" } })
    const due = screen.getByRole("textbox", { name: "Due date" }) as HTMLInputElement
    expect(due.placeholder).toBe("YYYY-MM-DD")
    const create = () => act(async () => fireEvent.click(screen.getByRole("button", { name: "Create" })))

    for (const [typed, problem] of [
      ["20/12/2026", "Write the due date as YYYY-MM-DD, for example 2026-12-20."],
      ["2026-02-30", "2026-02-30 is not a date on the calendar."],
    ]) {
      fireEvent.change(due, { target: { value: typed } })
      await create()
      expect(screen.getByText(problem)).toBeTruthy()
      expect(due.getAttribute("aria-invalid")).toBe("true")
      expect(document.activeElement).toBe(due)
    }
    expect(onCreate).not.toHaveBeenCalled()

    fireEvent.change(due, { target: { value: " 2026-12-20 " } })
    expect(due.getAttribute("aria-invalid")).toBe("false")
    await create()
    expect(onCreate).toHaveBeenCalledWith({ title: "Paper 7", venueName: "", dueDate: "2026-12-20" })
  })
})
