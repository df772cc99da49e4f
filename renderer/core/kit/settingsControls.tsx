// The building blocks of settings pages: a labelled block, a switch row, a select.
import { useId, type ReactNode } from "react"
import { ChevronDown } from "lucide-react"

export function SettingBlock({
  label,
  description,
  children,
}: {
  label: ReactNode
  description?: ReactNode
  children?: ReactNode
}) {
  return (
    <div className="kit-setting">
      <div className="kit-setting__text">
        <div className="kit-setting__label">{label}</div>
        {description && <div className="kit-setting__description">{description}</div>}
      </div>
      {children && <div className="kit-setting__control">{children}</div>}
    </div>
  )
}

type SwitchProps = {
  checked: boolean
  onChange: (checked: boolean) => void
  label?: string
  labelledBy?: string
  disabled?: boolean
}

/// A 34 × 20 px switch.
export function Switch({ checked, onChange, label, labelledBy, disabled }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={labelledBy ? undefined : label}
      aria-labelledby={labelledBy}
      disabled={disabled}
      className={checked ? "kit-switch kit-switch--on" : "kit-switch"}
      onClick={() => onChange(!checked)}
    >
      <span className="kit-switch__thumb" />
    </button>
  )
}

type ToggleRowProps = {
  label: string
  description?: ReactNode
  checked: boolean
  onChange: (checked: boolean) => void
  disabled?: boolean
}

export function ToggleRow({ label, description, checked, onChange, disabled }: ToggleRowProps) {
  const id = useId()
  return (
    <div className="kit-setting kit-setting--toggle">
      <div className="kit-setting__text">
        <div className="kit-setting__label" id={id}>
          {label}
        </div>
        {description && <div className="kit-setting__description">{description}</div>}
      </div>
      <Switch checked={checked} onChange={onChange} labelledBy={id} disabled={disabled} />
    </div>
  )
}

type SelectProps<T extends string> = {
  value: T
  onChange: (value: T) => void
  options: readonly { value: T; label: string }[]
  ariaLabel?: string
}

export function Select<T extends string>({ value, onChange, options, ariaLabel }: SelectProps<T>) {
  return (
    <span className="kit-select">
      <select
        className="kit-select__input"
        value={value}
        aria-label={ariaLabel}
        onChange={(event) => onChange(event.target.value as T)}
      >
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      <ChevronDown size={13} strokeWidth={2} className="kit-select__chevron" aria-hidden />
    </span>
  )
}
