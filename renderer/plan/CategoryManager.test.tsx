import { act, fireEvent, render, screen, within } from "@testing-library/react"
import { afterEach, describe, expect, it, vi } from "vitest"
import { CategoryManager } from "./CategoryManager"
import { createCategoryStore } from "./categoryStore"

const newStore = () =>
  createCategoryStore({
    key: `test.categories.${Math.random()}`,
    defaults: [
      { id: "draft", label: "Draft", color: "slate", order: 0, active: true },
      { id: "sent", label: "Sent", color: "blue", order: 1, active: true },
      { id: "out", label: "Out", color: "green", order: 2, active: true },
    ],
  })

const ids = (store: ReturnType<typeof newStore>) => store.getCategories().map((category) => category.id)

function open(
  store: ReturnType<typeof newStore>,
  counts: Record<string, number>,
  onReassign?: (a: string, b: string) => void,
) {
  render(<CategoryManager registry={store} count={(id) => counts[id] ?? 0} onReassign={onReassign} />)
  fireEvent.click(screen.getByLabelText("Manage categories"))
}

describe("CategoryManager", () => {
  afterEach(() => document.body.replaceChildren())

  it("moves a used category's items to the first other category after confirming, and deletes an unused one at once", async () => {
    const store = newStore()
    const onReassign = vi.fn()
    open(store, { draft: 3 }, onReassign)
    fireEvent.click(screen.getByLabelText("Delete Out"))
    expect(ids(store)).toEqual(["draft", "sent"])

    fireEvent.click(screen.getByLabelText("Delete Draft"))
    const dialog = await screen.findByLabelText('Delete "Draft"?')
    expect(dialog.textContent).toContain('3 items will move to "Sent".')
    await act(async () => fireEvent.click(within(dialog).getByText("Delete")))
    expect(onReassign).toHaveBeenCalledWith("draft", "sent")
    expect(ids(store)).toEqual(["sent"])
    expect(screen.getByLabelText("Delete Sent")).toHaveProperty("disabled", true)
  })

  it("without a way to reassign, a used category stays", () => {
    const store = newStore()
    open(store, { sent: 1 })
    fireEvent.click(screen.getByLabelText("Delete Sent"))
    expect(screen.queryByLabelText(/^Delete "/)).toBeNull()
    expect(ids(store)).toEqual(["draft", "sent", "out"])
  })

  it("renames on leaving the field, ignores a blank draft, and commits open drafts when closed", async () => {
    const store = newStore()
    open(store, {})
    // A rename waits for the keys typed before the click that left the field.
    const settled = () => act(() => new Promise((done) => setTimeout(done, 0)))
    const draft = screen.getByLabelText("Rename Draft")
    fireEvent.change(draft, { target: { value: "  Done " } })
    fireEvent.blur(draft)
    await settled()
    expect(store.getCategories()[0]).toMatchObject({ label: "Done", color: "green" })

    fireEvent.change(screen.getByLabelText("Rename Sent"), { target: { value: "  " } })
    fireEvent.blur(screen.getByLabelText("Rename Sent"))
    await settled()
    expect(store.getCategories()[1].label).toBe("Sent")

    fireEvent.change(screen.getByLabelText("Rename Out"), { target: { value: "Published" } })
    fireEvent.keyDown(document, { key: "Escape" })
    await settled()
    expect(store.getCategories()[2].label).toBe("Published")
  })

  it("reorders while a row is dragged over another and adds from the input", () => {
    const store = newStore()
    open(store, {})
    const rows = () => screen.getAllByLabelText(/^Reorder /).map((handle) => handle.parentElement!)
    fireEvent.pointerDown(screen.getByLabelText("Reorder Out"))
    const [first, , last] = rows()
    fireEvent.dragStart(last, { dataTransfer: { setData: () => {}, effectAllowed: "" } })
    fireEvent.dragEnter(first)
    expect(ids(store)).toEqual(["out", "draft", "sent"])

    const input = screen.getByLabelText("New category name")
    fireEvent.change(input, { target: { value: "Camera Ready" } })
    fireEvent.keyDown(input, { key: "Enter" })
    expect(store.getCategories().at(-1)).toMatchObject({ id: "camera-ready", color: "green" })
    expect((input as HTMLInputElement).value).toBe("")
  })
})
