// Rows of side-panel lists: navigation, selection, check, add and empty rows, and section headings.
import type { KeyboardEvent, ReactNode } from "react"
import { Check, Plus, type LucideIcon } from "lucide-react"
import { Tooltip } from "./Tooltip"

type Indent = "flush" | "nested" | "edge"

type NavRowProps = {
  selected?: boolean
  indent?: Indent
  icon?: LucideIcon
  trailing?: ReactNode
  title?: string
  onClick?: () => void
  onDoubleClick?: () => void
  ariaLabel?: string
  children: ReactNode
}

const rowClass = (selected: boolean | undefined, indent: Indent) =>
  `kit-side-row kit-side-row--${indent}${selected ? " kit-side-row--selected" : ""}`

/// A row that may be selected. With a click action it is a button for assistive technology, and
/// Enter or Space on the row itself runs it (not on a control inside it).
export function SelectableRow({
  selected,
  indent = "flush",
  icon: Icon,
  trailing,
  title,
  onClick,
  onDoubleClick,
  ariaLabel,
  children,
}: NavRowProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (!onClick || event.target !== event.currentTarget) return
    if (event.key !== "Enter" && event.key !== " ") return
    event.preventDefault()
    onClick()
  }
  const row = (
    <div
      className={rowClass(selected, indent)}
      role={onClick ? "button" : undefined}
      tabIndex={onClick ? 0 : undefined}
      aria-label={ariaLabel}
      aria-current={selected ? "true" : undefined}
      onClick={onClick}
      onDoubleClick={onDoubleClick}
      onKeyDown={onKeyDown}
    >
      {Icon && <Icon size={14} strokeWidth={1.8} className="kit-side-row__icon" aria-hidden />}
      <span className="kit-side-row__label">{children}</span>
      {trailing && <span className="kit-side-row__trailing">{trailing}</span>}
    </div>
  )
  return title ? <Tooltip label={title}>{row}</Tooltip> : row
}

export const NavRow = SelectableRow
export const ListRow = SelectableRow

type CheckRowProps = { checked: boolean; onToggle: () => void; icon?: LucideIcon; children: ReactNode }

export function CheckRow({ checked, onToggle, icon: Icon, children }: CheckRowProps) {
  return (
    <button type="button" className={rowClass(false, "flush")} aria-pressed={checked} onClick={onToggle}>
      <span className={checked ? "kit-check kit-check--on" : "kit-check"} aria-hidden>
        {checked && <Check size={10} strokeWidth={3} />}
      </span>
      {Icon && <Icon size={14} strokeWidth={1.8} className="kit-side-row__icon" aria-hidden />}
      <span className="kit-side-row__label">{children}</span>
    </button>
  )
}

export function AddRow({ onClick, children }: { onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className="kit-side-row kit-side-row--flush kit-side-row--add" onClick={onClick}>
      <Plus size={14} strokeWidth={2} className="kit-side-row__icon" aria-hidden />
      <span className="kit-side-row__label">{children}</span>
    </button>
  )
}

export const EmptyRow = ({ children }: { children: ReactNode }) => (
  <div className="kit-side-row kit-side-row--empty">{children}</div>
)

export function SidePanelActionButton({
  onClick,
  icon: Icon,
  children,
}: {
  onClick: () => void
  icon?: LucideIcon
  children: ReactNode
}) {
  return (
    <button type="button" className="kit-side-action" onClick={onClick}>
      {Icon && <Icon size={13} strokeWidth={2} aria-hidden />}
      {children}
    </button>
  )
}

export function SidePanelIconAction({
  onClick,
  icon: Icon,
  label,
}: {
  onClick: () => void
  icon: LucideIcon
  label: string
}) {
  return (
    <Tooltip label={label}>
      <button type="button" className="kit-side-icon-action" onClick={onClick}>
        <Icon size={13} strokeWidth={2} aria-hidden />
      </button>
    </Tooltip>
  )
}

export function SidePanelSection({
  title,
  action,
  children,
}: {
  title: ReactNode
  action?: ReactNode
  children?: ReactNode
}) {
  return (
    <section className="kit-side-section">
      <div className="kit-side-section__head">
        <span className="kit-side-section__title">{title}</span>
        {action}
      </div>
      {children}
    </section>
  )
}
