import { useState } from "react"
import { Check } from "lucide-react"
import {
  customYearInput,
  LIBRARY_PAPER_TYPES,
  YEAR_FILTER_PRESETS,
  YES_NO_LABELS,
  type LibraryFilterKey,
  type LibraryFilters,
  type YesNo,
} from "./libraryFilters"

type EditorProps = { filters: LibraryFilters; onChange: (next: LibraryFilters) => void; tags: readonly string[] }

function Choice({ checked, onClick, label }: { checked: boolean; onClick: () => void; label: string }) {
  return (
    <button type="button" role="menuitemcheckbox" aria-checked={checked} className="kit-menu-item" onClick={onClick}>
      <span className="library-filter__check">{checked && <Check size={12} strokeWidth={2.4} aria-hidden />}</span>
      <span className="kit-menu-item__label">{label}</span>
    </button>
  )
}

const toggled = <T,>(list: readonly T[], item: T) =>
  list.includes(item) ? list.filter((other) => other !== item) : [...list, item]

function TagEditor({ filters, onChange, tags }: EditorProps) {
  const [find, setFind] = useState("")
  if (tags.length === 0) return <div className="library-menu__note">No tags in your library yet.</div>
  const needle = find.trim().toLowerCase()
  const matching = tags.filter((tag) => tag.toLowerCase().includes(needle))
  return (
    <>
      <input
        className="kit-input kit-input--sm library-filter__find"
        value={find}
        placeholder="Find a tag…"
        aria-label="Find a tag…"
        onChange={(event) => setFind(event.target.value)}
      />
      <div className="library-filter__tags">
        {matching.length === 0 && <div className="library-menu__note">No matching tags.</div>}
        {matching.map((tag) => (
          <Choice
            key={tag}
            checked={filters.tags.includes(tag)}
            label={tag}
            onClick={() => onChange({ ...filters, tags: toggled(filters.tags, tag) })}
          />
        ))}
      </div>
    </>
  )
}

/// The editor of one filter key; every choice applies at once.
export function LibraryFilterEditor({ filterKey, ...props }: EditorProps & { filterKey: LibraryFilterKey }) {
  const { filters, onChange } = props
  switch (filterKey) {
    case "year":
      return (
        <>
          {YEAR_FILTER_PRESETS.map(({ value, label }) => (
            <Choice
              key={value}
              checked={filters.year === value}
              label={label}
              onClick={() => onChange({ ...filters, year: value })}
            />
          ))}
          {filters.year === "custom" && (
            <div className="library-filter__years">
              {(["from", "to"] as const).map((end, i) => (
                <span key={end}>
                  {i === 1 && "– "}
                  <input
                    className="kit-input kit-input--sm library-filter__year"
                    inputMode="numeric"
                    placeholder={end === "from" ? "From" : "To"}
                    aria-label={end === "from" ? "From" : "To"}
                    value={filters.customYears[end]}
                    onChange={(event) =>
                      onChange({
                        ...filters,
                        customYears: { ...filters.customYears, [end]: customYearInput(event.target.value) },
                      })
                    }
                  />
                </span>
              ))}
            </div>
          )}
        </>
      )
    case "types":
      return LIBRARY_PAPER_TYPES.map((type) => (
        <Choice
          key={type}
          checked={filters.types.includes(type)}
          label={type}
          onClick={() => onChange({ ...filters, types: toggled(filters.types, type) })}
        />
      ))
    case "tags":
      return <TagEditor {...props} />
    case "pdf":
    case "read":
    case "doi": {
      const choices: [YesNo, string][] = [
        ["any", "Any"],
        ["yes", YES_NO_LABELS[filterKey][0]],
        ["no", YES_NO_LABELS[filterKey][1]],
      ]
      return choices.map(([value, label]) => (
        <Choice
          key={value}
          checked={filters[filterKey] === value}
          label={label}
          onClick={() => onChange({ ...filters, [filterKey]: value })}
        />
      ))
    }
    case "openAccess":
    case "citedInDrafts":
      return null
    default: {
      const never: never = filterKey
      return never
    }
  }
}
