import { TextShimmer } from "../../core/kit"
import { translationStatus, type TranslationProgress } from "./translationRun"

/// Where a translated tab's run stands: the page being translated, a failure with its cause, or the page count.
export function TranslationStatus(progress: Pick<TranslationProgress, "done" | "total" | "loading" | "error">) {
  const status = translationStatus(progress)
  if (!status) return null
  switch (status.tone) {
    case "busy":
      return (
        <span className="translation-status" aria-live="polite" data-testid="translation-status">
          <TextShimmer>{status.text}</TextShimmer>
        </span>
      )
    case "error":
      return (
        <span
          className="translation-status translation-status--error"
          title={progress.error ?? undefined}
          data-testid="translation-status"
        >
          {status.text}
        </span>
      )
    case "done":
      return (
        <span className="translation-status translation-status--done" data-testid="translation-status">
          {status.text}
        </span>
      )
    default: {
      const unknownTone: never = status.tone
      return unknownTone
    }
  }
}
