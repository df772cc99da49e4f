import { useRef, type DragEvent, type KeyboardEvent } from "react"
import { Upload } from "lucide-react"
import { LoadingDots } from "../core/kit"
import { LibraryEmptyState } from "./LibraryEmptyState"
import { LibraryHeader } from "./LibraryHeader"
import type { LibraryPaper } from "../core/engine/libraryPaper"
import type { RowHandlers } from "./LibraryRow"
import { arrowTarget } from "./librarySelection"
import {
  type LibraryColumnKey,
  type LibraryColumnVisibility,
  type LibrarySort,
  type SortableKey,
} from "./librarySort"
import { LibraryTable } from "./LibraryTable"
import type { ImportItems } from "./useImportChooser"

type LibraryTableAreaProps = RowHandlers & {
  shown: readonly LibraryPaper[]
  libraryCount: number
  search: string
  columns: LibraryColumnVisibility
  gridTemplate: string
  sort: LibrarySort
  onSort: (column: SortableKey) => void
  onToggleColumn: (column: LibraryColumnKey) => void
  selectedIds: readonly string[]
  selectedSet: ReadonlySet<string>
  isIndexing: (paperId: string) => boolean
  loading: boolean
  error: string | null
  dragOver: boolean
  onDragOverChange: (over: boolean) => void
  onDropFiles: (items: ImportItems) => void
  onPaperAdded: () => void
  onClearSelection: () => void
  onSelectIds: (ids: string[]) => void
  /** The search has not read the abstracts yet: no match so far is no answer. */
  searchingAbstracts?: boolean
}

/// The focusable list box around the table: keys, drops, and what shows when no row does.
export function LibraryTableArea(props: LibraryTableAreaProps) {
  const { shown, selectedIds, onSelectIds, onDragOverChange, onDropFiles } = props
  const scroll = useRef<HTMLDivElement>(null)

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") return props.onClearSelection()
    if (event.key.toLowerCase() === "a" && (event.metaKey || event.ctrlKey) && !event.shiftKey && !event.altKey) {
      event.preventDefault()
      return onSelectIds(shown.map((paper) => paper.id))
    }
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return
    event.preventDefault()
    const target = arrowTarget(
      selectedIds,
      shown.map((paper) => paper.id),
      event.key,
    )
    if (target !== null) onSelectIds([target])
  }
  const drop = (event: DragEvent) => {
    event.preventDefault()
    onDragOverChange(false)
    const files = [...event.dataTransfer.files]
    if (files.length) onDropFiles(files)
  }

  return (
    <div
      ref={scroll}
      className={`library-table${props.dragOver ? " library-table--drag-over" : ""}`}
      tabIndex={0}
      role="listbox"
      aria-label="Library papers"
      aria-multiselectable
      onKeyDown={onKeyDown}
      onDragOver={(event) => {
        event.preventDefault()
        if (!props.dragOver) onDragOverChange(true)
      }}
      onDragLeave={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) onDragOverChange(false)
      }}
      onDrop={drop}
    >
      {shown.length > 0 ? (
        <div className="library-table__grid">
          <LibraryHeader
            columns={props.columns}
            gridTemplate={props.gridTemplate}
            sort={props.sort}
            onSort={props.onSort}
            onToggleColumn={props.onToggleColumn}
          />
          <LibraryTable
            papers={shown}
            columns={props.columns}
            gridTemplate={props.gridTemplate}
            selectedIds={selectedIds}
            selectedSet={props.selectedSet}
            isIndexing={props.isIndexing}
            scrollRef={scroll}
            onSelect={props.onSelect}
            onContextMenu={props.onContextMenu}
            onOpenPdf={props.onOpenPdf}
          />
        </div>
      ) : props.loading ? (
        <div className="library-table__notice">
          Loading your library
          <LoadingDots />
        </div>
      ) : props.error ? (
        <div className="library-table__notice library-table__notice--error">{props.error}</div>
      ) : props.searchingAbstracts ? (
        <div className="library-table__notice" role="status">
          Still searching the abstracts
          <LoadingDots />
        </div>
      ) : props.libraryCount > 0 || props.search.trim() ? (
        <div className="library-table__notice">No papers match these filters</div>
      ) : (
        <LibraryEmptyState onChooseFiles={onDropFiles} onDrop={drop} onAdded={props.onPaperAdded} />
      )}
      {props.dragOver && (
        <div className="library-table__veil" aria-hidden>
          <Upload size={16} strokeWidth={1.8} /> Drop to import .bib / .ris
        </div>
      )}
    </div>
  )
}
