import { Button } from "../../core/kit"
import { citationExternalLink, citationMetaParts, citationTitle, type CommonCitation } from "../common/citationDisplay"
import { SAVED, type SaveState } from "../common/useSaveMarks"
import type { CitationGraphNode } from "./citationGraph"

type NetworkSelectionCardProps = {
  node: CitationGraphNode
  saveStates: ReadonlyMap<string, SaveState>
  onSaveCited: (citation: CommonCitation) => void
  onOpenPaper: (paperId: string) => void
  onDismiss: () => void
}

/// What the selected node is, and what can be done with it.
export function NetworkSelectionCard({
  node,
  saveStates,
  onSaveCited,
  onOpenPaper,
  onDismiss,
}: NetworkSelectionCardProps) {
  const citation = node.citation
  const meta = citation
    ? [...citationMetaParts(citation), `cited by ${node.degree} of yours`].join(" · ")
    : "In your library"
  const state = !citation ? undefined : node.inLibrary ? SAVED : saveStates.get(citation.key)
  const link = citation ? citationExternalLink(citation) : null
  return (
    <section className="citation-network__card" aria-label="Selected node">
      <div className="citation-network__card-title">{node.label}</div>
      <div className="citation-network__card-meta">{meta}</div>
      <div className="citation-network__card-actions">
        {!citation && (
          <Button size="sm" variant="secondary" onClick={() => onOpenPaper(node.id)}>
            Show in library
          </Button>
        )}
        {citation && state?.kind === "saved" && <span className="citation-network__saved">in library ✓</span>}
        {citation && state?.kind === "saving" && <span className="citation-network__saving">Saving…</span>}
        {citation && state?.kind !== "saved" && state?.kind !== "saving" && (
          <Button size="sm" disabled={!citationTitle(citation)} onClick={() => onSaveCited(citation)}>
            + Save to library
          </Button>
        )}
        {link && (
          <a
            className="citation-network__link"
            href={link.href}
            title={link.title}
            target="_blank"
            rel="noopener noreferrer"
          >
            {link.label}
          </a>
        )}
        <Button size="sm" variant="ghost" onClick={onDismiss}>
          Dismiss
        </Button>
      </div>
      {state?.kind === "failed" && (
        <div className="citation-network__failed" role="alert">
          Couldn’t save: {state.message}
        </div>
      )}
    </section>
  )
}
