import type { ReactNode } from "react"

type DetailSectionProps = { title: string; count?: number; action?: ReactNode; children: ReactNode }

/// A block of the detail pane under a top rule: its title, the count when above 0, an action at the right.
export function DetailSection({ title, count, action, children }: DetailSectionProps) {
  return (
    <section className="paper-detail__section" aria-label={title}>
      <div className="paper-detail__section-head">
        <span className="paper-detail__section-title">
          {title}
          {count !== undefined && count > 0 && ` · ${count}`}
        </span>
        {action}
      </div>
      {children}
    </section>
  )
}
