import { X } from "lucide-react"
import type { CiteResult } from "./citeIntoManuscript"

/// The outcome of the last cite from the context menu, above the table until dismissed.
export function CiteSummaryBanner({ summary, onDismiss }: { summary: CiteResult | null; onDismiss: () => void }) {
  if (!summary?.text) return null
  return (
    <div
      className={summary.error ? "library-cite-banner library-cite-banner--error" : "library-cite-banner"}
      role="status"
    >
      <span className="library-cite-banner__text">{summary.text}</span>
      <button
        type="button"
        className="kit-icon-button kit-icon-button--sm"
        aria-label="Dismiss cite summary"
        onClick={onDismiss}
      >
        <X size={13} strokeWidth={2} aria-hidden />
      </button>
    </div>
  )
}
