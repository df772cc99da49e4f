import { ExternalLink } from "lucide-react"
import { citationExternalLink, citationMetaParts, citationTitle, type CommonCitation } from "./citationDisplay"
import type { SaveState } from "./useSaveMarks"

const SHOWN_TITLES = 3

type CommonCitationRowProps = {
  citation: CommonCitation
  state: SaveState | undefined
  expanded: boolean
  onSave: () => void
  onToggleExpanded: () => void
}

/// One work the user's papers share: save it, follow its link, and see which papers cite it.
export function CommonCitationRow({ citation, state, expanded, onSave, onToggleExpanded }: CommonCitationRowProps) {
  const title = citationTitle(citation)
  const meta = citationMetaParts(citation)
  const link = citationExternalLink(citation)
  const citing = citation.citing_paper_titles
  const hidden = citing.length - SHOWN_TITLES
  const shownTitles = expanded ? citing : citing.slice(0, SHOWN_TITLES)
  return (
    <li className="common-citations__row" aria-label={title}>
      <div className="common-citations__head">
        <span className="common-citations__title" title={title}>
          {title}
        </span>
        {state?.kind === "saved" ? (
          <span className="common-citations__saved">in library ✓</span>
        ) : state?.kind === "saving" ? (
          <span className="common-citations__saving">Saving…</span>
        ) : (
          <button type="button" className="common-citations__save" onClick={onSave}>
            + Save
          </button>
        )}
      </div>
      {state?.kind === "failed" && (
        <div className="common-citations__failed" role="alert">
          Couldn’t save: {state.message}
        </div>
      )}
      {(meta.length > 0 || link) && (
        <div className="common-citations__meta">
          {meta.length > 0 && <span>{meta.join(" · ")}</span>}
          {/* A new browsing context: the shell hands web addresses to the system browser. */}
          {link && (
            <a
              className="common-citations__link"
              href={link.href}
              target="_blank"
              rel="noopener noreferrer"
              title={link.title}
            >
              {link.label}
              <ExternalLink size={11} strokeWidth={1.8} aria-hidden />
            </a>
          )}
        </div>
      )}
      <span className="common-citations__badge">cited by {citation.citing_paper_ids.length} of your papers</span>
      {citing.length > 0 && (
        <ul className="common-citations__citing">
          {shownTitles.map((citingTitle, index) => (
            <li key={index} className="common-citations__citing-title" title={citingTitle}>
              {citingTitle}
            </li>
          ))}
        </ul>
      )}
      {hidden > 0 && (
        <button type="button" className="common-citations__more" aria-expanded={expanded} onClick={onToggleExpanded}>
          {expanded ? "Show less" : `+${hidden} more`}
        </button>
      )}
    </li>
  )
}
