import type { CSSProperties, ReactNode } from "react"

export function Card({
  padding = "lg",
  className,
  style,
  children,
}: {
  padding?: "none" | "md" | "lg"
  className?: string
  style?: CSSProperties
  children?: ReactNode
}) {
  return (
    <div
      className={["kit-card", className].filter(Boolean).join(" ")}
      style={{ padding: padding === "none" ? 0 : `var(--spacing-${padding})`, ...style }}
    >
      {children}
    </div>
  )
}
