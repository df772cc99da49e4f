import type { ButtonHTMLAttributes, ReactNode } from "react"
import type { LucideIcon } from "lucide-react"
import { Tooltip } from "./Tooltip"

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger" | "danger-outline"

type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & {
  variant?: ButtonVariant
  size?: "md" | "sm"
  icon?: LucideIcon
}

export function Button({
  variant = "primary",
  size = "md",
  icon: Icon,
  className,
  children,
  type = "button",
  ...rest
}: ButtonProps) {
  const classes = ["kit-button", `kit-button--${variant}`, size === "sm" && "kit-button--sm", className]
  return (
    <button type={type} className={classes.filter(Boolean).join(" ")} {...rest}>
      {Icon && <Icon size={size === "sm" ? 13 : 14} strokeWidth={2} aria-hidden />}
      {children}
    </button>
  )
}

type IconButtonProps = Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> & {
  icon: LucideIcon
  label: string
  shortcut?: string
  tooltipSide?: "top" | "bottom" | "left" | "right"
  tooltipDelay?: number
  active?: boolean
  size?: "md" | "sm"
  badge?: ReactNode
}

/// A square ghost button named by its tooltip.
export function IconButton({
  icon: Icon,
  label,
  shortcut,
  tooltipSide,
  tooltipDelay,
  active,
  size = "md",
  badge,
  className,
  ...rest
}: IconButtonProps) {
  const classes = [
    "kit-icon-button",
    size === "sm" && "kit-icon-button--sm",
    active && "kit-icon-button--active",
    className,
  ]
  return (
    <Tooltip label={label} shortcut={shortcut} side={tooltipSide} delay={tooltipDelay}>
      <button type="button" className={classes.filter(Boolean).join(" ")} aria-pressed={active} {...rest}>
        <Icon size={size === "sm" ? 14 : 16} strokeWidth={1.8} aria-hidden />
        {badge}
      </button>
    </Tooltip>
  )
}
