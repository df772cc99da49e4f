import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, expect, it, vi } from "vitest"
import { BulkSelectionPanel } from "./BulkSelectionPanel"

afterEach(cleanup)

function renderPanel(collections: string[]) {
  const handlers = { onAddAllToCollection: vi.fn(), onCreateCollection: vi.fn(), onDelete: vi.fn() }
  render(
    <BulkSelectionPanel count={3} paperIds={["a", "b", "c"]} collections={collections} client={null} {...handlers} />,
  )
  return handlers
}
const openMenu = () => act(() => screen.getByRole("button", { name: /Add all to collection/ }).click())

it("adds the whole selection to a listed collection or to a new one, closing the menu", () => {
  const handlers = renderPanel(["Reading"])
  openMenu()
  act(() => screen.getByRole("menuitem", { name: "Reading" }).click())
  expect(handlers.onAddAllToCollection).toHaveBeenCalledWith("Reading")
  expect(screen.queryByRole("menu")).toBeNull()

  openMenu()
  act(() => screen.getByRole("menuitem", { name: "New collection" }).click())
  const field = screen.getByLabelText("Collection name")
  fireEvent.change(field, { target: { value: " To cite " } })
  fireEvent.keyDown(field, { key: "Enter" })
  expect(handlers.onCreateCollection).toHaveBeenCalledWith("To cite")
  expect(handlers.onAddAllToCollection).toHaveBeenCalledTimes(1)
  expect(screen.queryByRole("menu")).toBeNull()
})

it("deletes only after the confirmation, which Cancel closes", () => {
  const handlers = renderPanel([])
  openMenu()
  expect(screen.getByText("No collections yet")).toBeTruthy()
  act(() => screen.getByRole("button", { name: "Delete from library" }).click())
  expect(screen.getByText("Delete 3 references?")).toBeTruthy()
  act(() => screen.getByRole("button", { name: "Cancel" }).click())
  expect(screen.queryByText("Delete 3 references?")).toBeNull()
  act(() => screen.getByRole("button", { name: "Delete from library" }).click())
  act(() => screen.getByRole("button", { name: "Delete" }).click())
  expect(handlers.onDelete).toHaveBeenCalledTimes(1)
})
