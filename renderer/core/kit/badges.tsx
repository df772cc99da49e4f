// Pills, badges and dots: a colour shown as text on a faint wash of itself.
import type { ReactNode } from "react"

const wash = (colour: string, percent: number) => `color-mix(in srgb, ${colour} ${percent}%, transparent)`

export function Pill({ color = "var(--text-tertiary)", children }: { color?: string; children: ReactNode }) {
  return (
    <span className="kit-pill" style={{ color, background: wash(color, 12) }}>
      {children}
    </span>
  )
}

type TypeBadgeProps = { label: string; tone?: string; tones?: Record<string, string>; color?: string }

/// A type label whose colour comes from a tone map (or is given), grey otherwise.
export function TypeBadge({ label, tone, tones, color }: TypeBadgeProps) {
  return <Pill color={color ?? (tone && tones?.[tone]) ?? "var(--text-tertiary)"}>{label}</Pill>
}

export const TypeTag = TypeBadge

export function deadlineText(days: number): string {
  if (days < 0) return `Overdue · ${-days}d`
  if (days === 0) return "Due today"
  return `D-${days}`
}

export function DeadlineBadge({ days }: { days: number }) {
  const urgent = days <= 7
  const colour = urgent ? "var(--color-error)" : "var(--text-tertiary)"
  return (
    <span
      className="kit-pill kit-pill--deadline"
      style={{ color: urgent ? "var(--text-error)" : "var(--text-secondary)", background: wash(colour, 14) }}
    >
      {deadlineText(days)}
    </span>
  )
}

export const DayBadge = DeadlineBadge

export function CountBadge({ count, tone = "muted" }: { count: number; tone?: "muted" | "pill" }) {
  return <span className={`kit-count kit-count--${tone}`}>{count}</span>
}

export type DotTone = "neutral" | "accent" | "success" | "warning" | "error" | "info"

const DOT_COLOURS: Record<DotTone, string> = {
  neutral: "var(--text-tertiary)",
  accent: "var(--accent)",
  success: "var(--color-success)",
  warning: "var(--color-warning)",
  error: "var(--color-error)",
  info: "var(--color-info)",
}

type StatusDotProps = { tone?: DotTone; color?: string; title?: string; label?: string }

export function StatusDot({ tone = "neutral", color, title, label }: StatusDotProps) {
  return (
    <span
      className="kit-dot"
      style={{ background: color ?? DOT_COLOURS[tone] }}
      title={title}
      role={label ? "img" : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
    />
  )
}
