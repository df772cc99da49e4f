import { cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, expect, it } from "vitest"
import { toLibraryPaper } from "../core/engine/libraryPaper"
import { ReferenceContextMenu } from "./ReferenceContextMenu"

afterEach(cleanup)

const none = () => {}
const paper = toLibraryPaper({ paper_id: "p1", title: "One", pdf_status: "stored" })

it.each([
  [1, true, "Delete this reference from the library?", "Removes the saved entry, attached PDFs, and index data."],
  [2, false, "Delete 2 references from the library?", "Removes the saved entries, attached PDFs, and index data."],
])("with %i selected: Open PDF shown %s, and the confirmation counts", (count, openPdf, question, note) => {
  render(
    <ReferenceContextMenu
      point={{ x: 10, y: 10 }}
      count={count}
      paper={count === 1 ? paper : null}
      indexing={false}
      collections={[]}
      activeCollection={null}
      onOpenPdf={none}
      onAddToCollection={none}
      onCreateCollection={none}
      onRemoveFromActive={none}
      onCite={none}
      onDelete={none}
      onClose={none}
    />,
  )
  const items = screen.getAllByRole("menuitem").map((item) => item.textContent)
  expect(items.includes("Open PDF")).toBe(openPdf)
  expect(items).toContain("Add to manuscript bibliography")
  fireEvent.click(screen.getByRole("menuitem", { name: "Delete from library…" }))
  expect(screen.getByText(question)).toBeTruthy()
  expect(screen.getByText(note)).toBeTruthy()
})
