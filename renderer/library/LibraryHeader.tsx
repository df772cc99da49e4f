import { useRef, useState } from "react"
import { ArrowDown, ArrowUp, Check, Paperclip, SlidersHorizontal } from "lucide-react"
import { Popover } from "../core/kit"
import {
  LIBRARY_COLUMNS,
  type LibraryColumnKey,
  type LibraryColumnVisibility,
  type LibrarySort,
  type SortableKey,
} from "./librarySort"

type LibraryHeaderProps = {
  columns: LibraryColumnVisibility
  gridTemplate: string
  sort: LibrarySort
  onSort: (column: SortableKey) => void
  onToggleColumn: (column: LibraryColumnKey) => void
}

function SortHeaderButton({
  column,
  label,
  sort,
  onSort,
  end = false,
}: {
  column: SortableKey
  label: string
  sort: LibrarySort
  onSort: (column: SortableKey) => void
  end?: boolean
}) {
  const direction = sort === `${column}-asc` ? "asc" : sort === `${column}-desc` ? "desc" : null
  const tooltip =
    direction === "desc" ? "Clear sorting" : `Sort by ${label}${direction === "asc" ? " (descending)" : ""}`
  const Arrow = direction === "asc" ? ArrowUp : ArrowDown
  return (
    <button
      type="button"
      className={`library-header__sort${direction ? " library-header__sort--active" : ""}${end ? " library-header__sort--end" : ""}`}
      title={tooltip}
      aria-label={`Sort by ${label}`}
      onClick={() => onSort(column)}
    >
      <span className="library-header__label">{label}</span>
      {direction && <Arrow size={12} strokeWidth={2} className="library-header__arrow" aria-hidden />}
    </button>
  )
}

function ColumnChooser({
  columns,
  onToggle,
}: {
  columns: LibraryColumnVisibility
  onToggle: (key: LibraryColumnKey) => void
}) {
  const [open, setOpen] = useState(false)
  const anchor = useRef<HTMLSpanElement>(null)
  return (
    <span className="library-header__chooser" ref={anchor}>
      <button
        type="button"
        className="library-header__chooser-button"
        title="Choose columns"
        aria-label="Choose columns"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        <SlidersHorizontal size={13} strokeWidth={1.8} aria-hidden />
      </button>
      {open && (
        <Popover
          onClose={() => setOpen(false)}
          closeOnEscape
          insideRef={anchor}
          anchorClassName="library-header__chooser-popover"
          width={160}
          padding="xs"
          role="menu"
          ariaLabel="Choose columns"
        >
          {LIBRARY_COLUMNS.map(({ key, label }) => (
            <button
              key={key}
              type="button"
              role="menuitemcheckbox"
              aria-checked={columns[key]}
              className="kit-menu-item"
              onClick={() => onToggle(key)}
            >
              <span className="library-header__check">
                {columns[key] && <Check size={12} strokeWidth={2.4} aria-hidden />}
              </span>
              <span className="kit-menu-item__label">{label}</span>
            </button>
          ))}
        </Popover>
      )}
    </span>
  )
}

/// The sticky column titles over the rows, on the same grid template.
export function LibraryHeader({ columns, gridTemplate, sort, onSort, onToggleColumn }: LibraryHeaderProps) {
  const sortable = (key: SortableKey, label: string, end = false) => (
    <SortHeaderButton key={key} column={key} label={label} sort={sort} onSort={onSort} end={end} />
  )
  return (
    <div className="library-header" style={{ gridTemplateColumns: gridTemplate }}>
      {columns.pdf && (
        <span className="library-header__pdf" title="Attached file" aria-label="Attached file" role="img">
          <Paperclip size={13} strokeWidth={1.8} aria-hidden />
        </span>
      )}
      {sortable("title", "Title")}
      {LIBRARY_COLUMNS.filter(({ key }) => key !== "pdf" && columns[key]).map(({ key, label }) =>
        sortable(key as SortableKey, label, key === "citations"),
      )}
      <ColumnChooser columns={columns} onToggle={onToggleColumn} />
    </div>
  )
}
