// Empty states and the small signs of work in progress.
import { useEffect, useState, type ReactNode } from "react"
import type { LucideIcon } from "lucide-react"

type EmptyStateProps = {
  icon?: LucideIcon
  title: ReactNode
  body?: ReactNode
  action?: ReactNode
  variant?: "inline" | "fill"
  tone?: "default" | "error"
}

export function EmptyState({ icon: Icon, title, body, action, variant = "inline", tone = "default" }: EmptyStateProps) {
  return (
    <div className={`kit-empty kit-empty--${variant}${tone === "error" ? " kit-empty--error" : ""}`}>
      {Icon && (
        <span className="kit-empty__icon">
          <Icon size={22} strokeWidth={1.6} aria-hidden />
        </span>
      )}
      <div className="kit-empty__title">{title}</div>
      {body && <div className="kit-empty__body">{body}</div>}
      {action && <div className="kit-empty__action">{action}</div>}
    </div>
  )
}

/// One, two, three dots, advancing every 450 ms.
export function LoadingDots() {
  const [count, setCount] = useState(1)
  useEffect(() => {
    const timer = setInterval(() => setCount((was) => (was % 3) + 1), 450)
    return () => clearInterval(timer)
  }, [])
  return (
    <span className="kit-dots" aria-hidden>
      {".".repeat(count)}
    </span>
  )
}

export const AnimatedEllipsis = LoadingDots

export const TextShimmer = ({ children }: { children: ReactNode }) => (
  <span className="wq-text-shimmer">{children}</span>
)
