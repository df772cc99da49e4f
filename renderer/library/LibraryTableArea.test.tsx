import { cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, expect, it } from "vitest"
import { LibraryTableArea } from "./LibraryTableArea"
import { toLibraryPaper } from "../core/engine/libraryPaper"
import { LibraryRow } from "./LibraryRow"
import { DEFAULT_LIBRARY_COLUMNS, libraryGridTemplate } from "./librarySort"

afterEach(cleanup)

const none = () => {}
const props = {
  shown: [],
  libraryCount: 0,
  search: "",
  columns: DEFAULT_LIBRARY_COLUMNS,
  gridTemplate: libraryGridTemplate(DEFAULT_LIBRARY_COLUMNS),
  sort: "relevance" as const,
  onSort: none,
  onToggleColumn: none,
  selectedIds: [],
  selectedSet: new Set<string>(),
  isIndexing: () => false,
  loading: false,
  error: null,
  dragOver: false,
  onDragOverChange: none,
  onDropFiles: none,
  onPaperAdded: none,
  onClearSelection: none,
  onSelectIds: none,
  onSelect: none,
  onContextMenu: none,
  onOpenPdf: none,
}

it.each([
  ["loading wins over everything", { loading: true, error: "boom", libraryCount: 3 }, "Loading your library"],
  ["a load error", { error: "Local engine not reachable" }, "Local engine not reachable"],
  ["filters hide every paper", { libraryCount: 3 }, "No papers match these filters"],
  ["a search in an empty library is a search, not an import", { search: " x " }, "No papers match these filters"],
  [
    "a search still reading the abstracts has no answer yet",
    { libraryCount: 3, search: "lasso", searchingAbstracts: true },
    "Still searching the abstracts",
  ],
  ["an empty library offers the import", {}, "This library is empty."],
])("with no row shown: %s", (_, overrides, text) => {
  render(<LibraryTableArea {...props} {...overrides} />)
  expect(screen.getByRole("listbox", { name: "Library papers" }).textContent).toContain(text)
})

it("Escape with the column chooser open closes the chooser and keeps the selection", () => {
  let cleared = 0
  const paper = toLibraryPaper({ paper_id: "p1", title: "Sparse Coding" })
  render(
    <LibraryTableArea
      {...props}
      shown={[paper]}
      libraryCount={1}
      selectedIds={["p1"]}
      selectedSet={new Set(["p1"])}
      onClearSelection={() => cleared++}
    />,
  )
  fireEvent.click(screen.getByRole("button", { name: "Choose columns" }))
  expect(screen.getByRole("menu", { name: "Choose columns" })).toBeTruthy()
  fireEvent.keyDown(screen.getByRole("button", { name: "Choose columns" }), { key: "Escape" })
  expect(screen.queryByRole("menu", { name: "Choose columns" })).toBeNull()
  expect(cleared).toBe(0)
  fireEvent.keyDown(screen.getByRole("listbox", { name: "Library papers" }), { key: "Escape" })
  expect(cleared).toBe(1)
})

it("a paper without a title is listed as Untitled, as its details name it", () => {
  const untitled = toLibraryPaper({ paper_id: "p1", title: " ", authors: ["A. Writer"] })
  render(<LibraryRow {...props} paper={untitled} selected={false} indexing={false} />)
  expect(screen.getByRole("option").querySelector(".library-table__title")?.textContent).toBe("Untitled")
})
