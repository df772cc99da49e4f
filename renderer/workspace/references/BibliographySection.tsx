// The manuscript's linked references, each citable at the cursor or removable, and the references.bib sync.
import { Loader2, Quote, RefreshCw, X } from "lucide-react"
import { IconButton } from "../../core/kit"
import type { LinkedReference } from "./bibliography"
import type { SyncState } from "./useManuscriptBibliography"

type BibliographySectionProps = {
  /** The name of the file the sync writes: the manuscript's own bibliography, else references.bib. */
  fileName: string
  linked: readonly LinkedReference[]
  loading: boolean
  error: string | null
  syncState: SyncState | null
  sync: () => Promise<void>
  onCite: (reference: LinkedReference) => void
  onRemove: (reference: LinkedReference) => void
}

export function BibliographySection({
  fileName,
  linked,
  loading,
  error,
  syncState,
  sync,
  onCite,
  onRemove,
}: BibliographySectionProps) {
  return (
    <section className="references-panel__section" aria-label="Bibliography">
      <div className="references-panel__heading">
        <span>Bibliography</span>
        <span className="references-panel__count">{linked.length}</span>
        <span className="kit-bar__spacer" />
        <button
          type="button"
          className="references-panel__sync"
          title={`Rewrite ${fileName} from these references`}
          onClick={() => void sync()}
        >
          <RefreshCw size={12} aria-hidden />
          <span className="references-panel__sync-name">{`Sync ${fileName}`}</span>
        </button>
      </div>
      {loading && (
        <p className="references-panel__note">
          <Loader2 size={12} className="references-panel__spin" aria-hidden /> Loading
        </p>
      )}
      {error && <p className="references-panel__error">{error}</p>}
      {!loading && linked.length === 0 && (
        <p className="references-panel__note">
          No references in this manuscript yet - add one below (+) or use Cite in the Library.
        </p>
      )}
      <ul className="references-panel__list">
        {linked.map((reference) => (
          <li key={reference.paperId} className="references-panel__row">
            <span className="references-panel__title" title={reference.title}>
              {reference.title}
            </span>
            {reference.year !== null && <span className="references-panel__meta">{reference.year}</span>}
            <span className="references-panel__actions">
              <IconButton
                icon={Quote}
                size="sm"
                label="Insert cite at the cursor"
                aria-label={"Cite " + reference.title}
                onClick={() => onCite(reference)}
              />
              <IconButton
                icon={X}
                size="sm"
                label="Remove from this manuscript (the paper stays in your library)"
                aria-label={"Remove " + reference.title + " from this manuscript"}
                onClick={() => onRemove(reference)}
              />
            </span>
          </li>
        ))}
      </ul>
      {syncState && (
        <p className={syncState.error ? "references-panel__error" : "references-panel__note"}>{syncState.text}</p>
      )}
    </section>
  )
}
