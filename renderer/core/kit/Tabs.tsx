import type { MouseEvent, ReactNode } from "react"
import { X, type LucideIcon } from "lucide-react"
import { Tooltip } from "./Tooltip"

export type TabItem = { id: string; label: string; icon?: LucideIcon; title?: string; trailing?: ReactNode }

type TabsProps = {
  tabs: readonly TabItem[]
  active: string
  onSelect: (id: string) => void
  variant?: "text" | "pill" | "icon" | "list"
  orientation?: "horizontal" | "vertical"
  ariaLabel?: string
}

export function Tabs({ tabs, active, onSelect, variant = "text", orientation = "horizontal", ariaLabel }: TabsProps) {
  return (
    <nav className={`kit-tabs kit-tabs--${variant} kit-tabs--${orientation}`} aria-label={ariaLabel}>
      {tabs.map(({ id, label, icon: Icon, title, trailing }) => {
        const iconOnly = variant === "icon"
        const button = (
          <button
            type="button"
            className="kit-tab__button"
            aria-current={id === active ? "true" : undefined}
            aria-label={iconOnly ? label : undefined}
            // A press leaves the focus where it was: the keys typed just before it, still on their way, go there.
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => onSelect(id)}
          >
            {Icon && <Icon size={iconOnly ? 16 : 14} strokeWidth={1.8} aria-hidden />}
            {!iconOnly && <span className="kit-tab__label">{label}</span>}
          </button>
        )
        const tooltip = iconOnly ? (title ?? label) : title
        return (
          <div key={id} className={id === active ? "kit-tab kit-tab--active" : "kit-tab"}>
            {tooltip ? (
              <Tooltip label={tooltip} side={iconOnly ? "bottom" : "top"} delay={iconOnly ? 0 : undefined}>
                {button}
              </Tooltip>
            ) : (
              button
            )}
            {trailing}
          </div>
        )
      })}
    </nav>
  )
}

type TabCloseProps = {
  onClose: () => void
  title: string
  active?: boolean
  /** The press, which does not reach the tab either. */
  onPress?: (event: MouseEvent) => void
}

/// Closes a tab without selecting it: the click does not reach the tab.
export function TabCloseButton({ onClose, title, active, onPress }: TabCloseProps) {
  const stop = (event: MouseEvent) => event.stopPropagation()
  return (
    <Tooltip label="Close tab">
      <button
        type="button"
        aria-label={`Close ${title}`}
        className={active ? "kit-tab-close kit-tab-close--visible" : "kit-tab-close"}
        onMouseDown={(event) => {
          stop(event)
          onPress?.(event)
        }}
        onClick={(event) => {
          stop(event)
          onClose()
        }}
      >
        <X size={12} strokeWidth={2} aria-hidden />
      </button>
    </Tooltip>
  )
}
