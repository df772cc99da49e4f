// The status filter row of the Plan and the Reviews screen.
import type { ReactNode } from "react"

export type ScopeOption = { label: string; value: string; count: number }

type ScopeChipsProps = {
  options: readonly ScopeOption[]
  active: string
  onSelect: (value: string) => void
  trailing?: ReactNode
}

export function ScopeChips({ options, active, onSelect, trailing }: ScopeChipsProps) {
  return (
    <div className="scope-chips">
      <div className="scope-chips__strip">
        {options.map((option) => (
          <button
            key={option.value}
            type="button"
            className={`scope-chip${option.value === active ? " scope-chip--active" : ""}`}
            aria-pressed={option.value === active}
            onClick={() => onSelect(option.value)}
          >
            {option.label}
            <span className="scope-chip__count">{option.count}</span>
          </button>
        ))}
      </div>
      {trailing}
    </div>
  )
}
