import { useState } from "react"
import { Languages } from "lucide-react"
import { LoadingDots } from "../../core/kit"
import { DetailSection } from "./DetailSection"
import { useAbstractTranslation } from "./useAbstractTranslation"

/// The abstract, with a translation fetched on demand. Mounted afresh for every paper.
export function AbstractSection({ abstract }: { abstract: string }) {
  const { result, loading, error, translate } = useAbstractTranslation()
  const [showTranslation, setShowTranslation] = useState(false)
  const text = abstract.trim()
  if (!text)
    return (
      <DetailSection title="Abstract">
        <div className="paper-detail__hint">No abstract.</div>
      </DetailSection>
    )
  const toggle = () => {
    if (showTranslation) return setShowTranslation(false)
    setShowTranslation(true)
    if (result === null) void translate(text, "ko")
  }
  const action = (
    <button
      type="button"
      className="paper-detail__section-action"
      title="Translate via an online service (the abstract text is sent to the configured translator)"
      disabled={loading}
      onClick={toggle}
    >
      <Languages size={13} strokeWidth={1.8} aria-hidden />
      {loading ? (
        <>
          Translating
          <LoadingDots />
        </>
      ) : showTranslation ? (
        "Show original"
      ) : (
        "한국어로 번역"
      )}
    </button>
  )
  return (
    <DetailSection title="Abstract" action={action}>
      {showTranslation && error && <div className="paper-detail__status--error">Couldn’t translate: {error}</div>}
      <p className="paper-detail__abstract">{showTranslation && result !== null ? result : text}</p>
    </DetailSection>
  )
}
