import { useRef, useState } from "react"
import { Check, ChevronLeft, ChevronRight, ListFilter, X } from "lucide-react"
import { Popover } from "../core/kit"
import { LibraryFilterEditor } from "./LibraryFilterEditor"
import {
  countActiveFilters,
  libraryFilterChips,
  libraryFilterSummary,
  removeLibraryFilter,
  DEFAULT_LIBRARY_FILTERS,
  LIBRARY_FILTER_KEYS,
  type LibraryFilterKey,
  type LibraryFilters,
} from "./libraryFilters"

type LibraryFilterMenuProps = {
  filters: LibraryFilters
  onChange: (next: LibraryFilters) => void
  tags: readonly string[]
}

const SWITCHES: readonly LibraryFilterKey[] = ["openAccess", "citedInDrafts"]

/// The chips of the active filters, then the "Filter" button and its menu.
export function LibraryFilterMenu({ filters, onChange, tags }: LibraryFilterMenuProps) {
  // The menu opens under the button or a chip, on the main view or straight on one key.
  const [open, setOpen] = useState<{ anchor: string; key: LibraryFilterKey | null } | null>(null)
  const area = useRef<HTMLDivElement>(null)
  const chips = libraryFilterChips(filters)
  const active = countActiveFilters(filters)
  const toggle = (anchor: string, key: LibraryFilterKey | null) =>
    setOpen((was) => (was?.anchor === anchor ? null : { anchor, key }))

  const menu = open && (
    <Popover
      onClose={() => setOpen(null)}
      insideRef={area}
      closeOnEscape
      anchorClassName="library-filter__popover"
      width={248}
      estHeight={320}
      padding="xs"
      role="menu"
      ariaLabel="Library filters"
    >
      {open.key === null ? (
        <>
          <div className="library-menu__caption">Filter by</div>
          {LIBRARY_FILTER_KEYS.map(({ key, label }) =>
            SWITCHES.includes(key) ? (
              <button
                key={key}
                type="button"
                role="menuitemcheckbox"
                aria-checked={Boolean(filters[key])}
                className="kit-menu-item"
                onClick={() => onChange({ ...filters, [key]: !filters[key] })}
              >
                <span className="kit-menu-item__label">{label}</span>
                {filters[key] && <Check size={13} strokeWidth={2.4} className="library-filter__on" aria-hidden />}
              </button>
            ) : (
              <button
                key={key}
                type="button"
                role="menuitem"
                className="kit-menu-item"
                onClick={() => setOpen({ ...open, key })}
              >
                <span className="kit-menu-item__label">{label}</span>
                <span className="library-filter__summary">{libraryFilterSummary(filters, key)}</span>
                <ChevronRight size={13} aria-hidden />
              </button>
            ),
          )}
          {active > 0 && (
            <button
              type="button"
              role="menuitem"
              className="kit-menu-item"
              onClick={() => {
                onChange(DEFAULT_LIBRARY_FILTERS)
                setOpen(null)
              }}
            >
              <span className="kit-menu-item__label">Reset all filters</span>
            </button>
          )}
        </>
      ) : (
        <>
          <button
            type="button"
            role="menuitem"
            className="kit-menu-item"
            onClick={() => setOpen({ ...open, key: null })}
          >
            <ChevronLeft size={13} aria-hidden />
            <span className="kit-menu-item__label">
              {LIBRARY_FILTER_KEYS.find(({ key }) => key === open.key)?.label}
            </span>
          </button>
          <LibraryFilterEditor filterKey={open.key} filters={filters} onChange={onChange} tags={tags} />
        </>
      )}
    </Popover>
  )

  return (
    <div className="library-filter" ref={area}>
      {chips.map((chip) => (
        <span key={chip.key} className="library-filter__chip">
          <button
            type="button"
            className="library-filter__chip-label"
            title={chip.label}
            onClick={() => toggle(chip.key, chip.key)}
          >
            {chip.label}
          </button>
          <button
            type="button"
            className="library-filter__chip-remove"
            aria-label={`Remove ${chip.label} filter`}
            onClick={() => onChange(removeLibraryFilter(filters, chip.key))}
          >
            <X size={11} strokeWidth={2.2} aria-hidden />
          </button>
        </span>
      ))}
      {chips.length > 1 && (
        <button type="button" className="library-filter__clear" onClick={() => onChange(DEFAULT_LIBRARY_FILTERS)}>
          Clear all
        </button>
      )}
      <button
        type="button"
        className={`library-filter__button${active ? " library-filter__button--active" : ""}`}
        aria-haspopup="menu"
        aria-expanded={open !== null}
        onClick={() => toggle("button", null)}
      >
        <ListFilter size={13} strokeWidth={2} aria-hidden />
        Filter
        {active > 0 && <span className="library-filter__badge">{active}</span>}
      </button>
      {menu}
    </div>
  )
}
