// Small controls: segmented choice, search field, toggle chip, menu item.
import type { InputHTMLAttributes, ReactNode } from "react"
import { Search, type LucideIcon } from "lucide-react"
import { Tooltip } from "./Tooltip"

/// An option names its value `v` or `value`, and its icon `Icon` or `icon`; screens use both spellings.
export type SegmentedOption<T extends string> = {
  label: string
  iconOnly?: boolean
  title?: string
} & ({ v: T; value?: never } | { value: T; v?: never }) &
  ({ Icon?: LucideIcon; icon?: never } | { icon?: LucideIcon; Icon?: never })

const optionValue = <T extends string>(option: SegmentedOption<T>): T => (option.v ?? option.value) as T

type SegmentedProps<T extends string> = {
  value: T
  onChange: (value: T) => void
  options: readonly SegmentedOption<T>[]
  size?: "sm" | "lg"
  ariaLabel?: string
}

/// One choice among a few; the chosen option sits on the card surface in the accent colour.
export function SegmentedControl<T extends string>({
  value,
  onChange,
  options,
  size = "sm",
  ariaLabel,
}: SegmentedProps<T>) {
  return (
    <div className={`kit-segmented kit-segmented--${size}`} role="radiogroup" aria-label={ariaLabel}>
      {options.map((option) => {
        const { label, iconOnly, title } = option
        const v = optionValue(option)
        const Icon = option.Icon ?? option.icon
        const button = (
          <button
            key={v}
            type="button"
            role="radio"
            aria-checked={v === value}
            aria-label={iconOnly ? (title ?? label) : undefined}
            className={v === value ? "kit-segmented__option kit-segmented__option--selected" : "kit-segmented__option"}
            onClick={() => onChange(v)}
          >
            {Icon && <Icon size={size === "lg" ? 15 : 13} strokeWidth={2} aria-hidden />}
            {!iconOnly && label}
          </button>
        )
        return title ? (
          <Tooltip key={v} label={title} side="bottom">
            {button}
          </Tooltip>
        ) : (
          button
        )
      })}
    </div>
  )
}

export const SegmentedSwitch = SegmentedControl
export const LargeSegmented = <T extends string>(props: Omit<SegmentedProps<T>, "size">) => (
  <SegmentedControl {...props} size="lg" />
)

type SearchFieldProps = {
  value: string
  onChange: (text: string) => void
  placeholder?: string
  icon?: LucideIcon
  inputProps?: InputHTMLAttributes<HTMLInputElement>
  children?: ReactNode
}

export function SearchField({
  value,
  onChange,
  placeholder,
  icon: Icon = Search,
  inputProps,
  children,
}: SearchFieldProps) {
  return (
    <label className="kit-search">
      <Icon size={14} strokeWidth={2} className="kit-search__icon" aria-hidden />
      <input
        type="search"
        className="kit-search__input"
        value={value}
        placeholder={placeholder}
        aria-label={placeholder}
        onChange={(event) => onChange(event.target.value)}
        {...inputProps}
      />
      {children}
    </label>
  )
}

type ToggleChipProps = {
  pressed: boolean
  onChange: (pressed: boolean) => void
  icon?: LucideIcon
  title?: string
  children: ReactNode
}

/// A filter chip that is on or off.
export function ToggleChip({ pressed, onChange, icon: Icon, title, children }: ToggleChipProps) {
  const chip = (
    <button
      type="button"
      aria-pressed={pressed}
      className={pressed ? "kit-chip kit-chip--pressed" : "kit-chip"}
      onClick={() => onChange(!pressed)}
    >
      {Icon && <Icon size={12} strokeWidth={2} aria-hidden />}
      {children}
    </button>
  )
  return title ? <Tooltip label={title}>{chip}</Tooltip> : chip
}

type MenuItemProps = {
  onClick?: () => void
  icon?: LucideIcon
  trailing?: ReactNode
  danger?: boolean
  role?: string
  title?: string
  disabled?: boolean
  children: ReactNode
}

export function MenuItem({
  onClick,
  icon: Icon,
  trailing,
  danger,
  role = "menuitem",
  title,
  disabled,
  children,
}: MenuItemProps) {
  const item = (
    <button
      type="button"
      role={role}
      disabled={disabled}
      className={danger ? "kit-menu-item kit-menu-item--danger" : "kit-menu-item"}
      onClick={onClick}
    >
      {Icon && <Icon size={14} strokeWidth={1.8} className="kit-menu-item__icon" aria-hidden />}
      <span className="kit-menu-item__label">{children}</span>
      {trailing && <span className="kit-menu-item__trailing">{trailing}</span>}
    </button>
  )
  return title ? (
    <Tooltip label={title} side="right">
      {item}
    </Tooltip>
  ) : (
    item
  )
}

export const MenuSeparator = () => <div className="kit-menu-separator" role="separator" />
