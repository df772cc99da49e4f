import { useEffect, useRef, useState } from "react"
import { ChevronRight } from "lucide-react"
import type { EngineRecord } from "../../core/engine/engineClient"
import { LoadingDots } from "../../core/kit"
import { formatCitationCount } from "../librarySort"
import { IN_LIBRARY, useSaveMarks, type SaveState } from "../common/useSaveMarks"
import { citedWorkKey, citedWorkTitle } from "./citedWorks"
import { useCitedReferences } from "./useCitedReferences"

type CitedReferencesSectionProps = {
  paperId: string
  /** Resolves once the work is in the library, to true when it was there already; rejects with the reason it is not. */
  onSaveCited: (work: EngineRecord) => Promise<boolean>
  inLibrary: (work: EngineRecord) => boolean
}

/// The works the paper cites, collapsed at first. Kept across papers: its open state and save marks carry over.
export function CitedReferencesSection({ paperId, onSaveCited, inLibrary }: CitedReferencesSectionProps) {
  const [open, setOpen] = useState(false)
  const cited = useCitedReferences(paperId, open)
  const { marks, save } = useSaveMarks(onSaveCited)

  // An empty stored list is fetched from the catalogue once per opening and paper.
  const fetchedFor = useRef<string | null>(null)
  const { loaded, works, fetching, error, fetchWorks } = cited
  useEffect(() => {
    if (!open) fetchedFor.current = null
    else if (loaded && works.length === 0 && !fetching && !error && fetchedFor.current !== paperId) {
      fetchedFor.current = paperId
      void fetchWorks()
    }
  }, [open, paperId, loaded, works.length, fetching, error, fetchWorks])

  return (
    <section className="paper-detail__section" aria-label="Cited references">
      <button
        type="button"
        className="paper-detail__cited-head"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        <ChevronRight size={13} className={open ? "paper-detail__chevron--open" : undefined} aria-hidden />
        Cited references
        {loaded && works.length > 0 && <span className="paper-detail__count">{works.length}</span>}
      </button>
      {open && (
        <div className="paper-detail__cited-body">
          {cited.loading && (
            <div className="paper-detail__hint">
              Loading stored references
              <LoadingDots />
            </div>
          )}
          {error && <div className="paper-detail__status paper-detail__status--error">{error}</div>}
          {fetching && (
            <div className="paper-detail__hint">
              Fetching cited works from OpenAlex
              <LoadingDots />
            </div>
          )}
          {loaded && works.length === 0 && !fetching && !error && (
            <div className="paper-detail__hint">No cited works found for this paper.</div>
          )}
          {works.length > 0 && (
            <>
              <div className="paper-detail__cited-count">
                {works.length} cited works
                <button type="button" disabled={fetching} onClick={() => void fetchWorks()}>
                  Refresh
                </button>
              </div>
              <ul className="paper-detail__cited-list">
                {works.map((work, index) => {
                  const key = citedWorkKey(work, index)
                  const state = inLibrary(work) ? IN_LIBRARY : marks.get(key)
                  return <CitedWorkRow key={key} work={work} state={state} onSave={() => void save(key, work)} />
                })}
              </ul>
            </>
          )}
        </div>
      )}
    </section>
  )
}

function CitedWorkRow({ work, state, onSave }: { work: EngineRecord; state?: SaveState; onSave: () => void }) {
  const title = citedWorkTitle(work)
  const cites = typeof work.cited_by_count === "number" ? `${formatCitationCount(work.cited_by_count)} cites` : ""
  return (
    <li className="paper-detail__cited-row">
      <span className="paper-detail__cited-title" title={title}>
        {title}
      </span>
      {typeof work.year === "number" && <span className="paper-detail__hint">{work.year}</span>}
      {cites && <span className="paper-detail__hint">{cites}</span>}
      {state?.kind === "saved" ? (
        <span className="paper-detail__saved">{state.known ? "in library ✓" : "saved ✓"}</span>
      ) : state?.kind === "saving" ? (
        <span className="paper-detail__hint">Saving…</span>
      ) : (
        <>
          {state?.kind === "failed" && (
            <span className="paper-detail__status--error" role="alert">
              Couldn’t save: {state.message}
            </span>
          )}
          <button
            type="button"
            className="paper-detail__save"
            disabled={!work.title}
            title={work.title ? "Save to library" : "No metadata to save"}
            onClick={onSave}
          >
            + Save
          </button>
        </>
      )}
    </li>
  )
}
