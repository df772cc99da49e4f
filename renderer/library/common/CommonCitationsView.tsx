import { lazy, Suspense, useCallback, useEffect, useMemo, useState } from "react"
import { EmptyState, LoadingDots, SELECT_PAPER_EVENT } from "../../core/kit"
import { commonToCitedWork, type CommonCitation, type EngineCitedWork } from "./citationDisplay"
import { CommonCitationRow } from "./CommonCitationRow"
import { CommonCitationsHeader, type CommonCitationsMode } from "./CommonCitationsHeader"
import { useCommonCitations } from "./useCommonCitations"
import { useOnlineCatalogues } from "./useOnlineCatalogues"
import { useStore } from "../../core/stores/store"
import { catalogueReach } from "../catalogueReach"
import { SAVED, useSaveMarks } from "./useSaveMarks"
import "./commonCitations.css"

// The network and its drawing libraries are fetched only when the user first switches to it.
const CitationNetwork = lazy(() =>
  import("../network/CitationNetwork").then((module) => ({ default: module.CitationNetwork })),
)

type CommonCitationsViewProps = {
  collections: readonly string[]
  scope: string | null
  onScopeChange: (scope: string | null) => void
  memberIdsOf: (collection: string) => string[]
  /** Resolves once the work is in the library; rejects with the reason it is not. */
  onSaveCited: (work: EngineCitedWork) => Promise<boolean>
  onClose: () => void
}

const CATALOGUES_OFF =
  "The online catalogues are off, so the works your papers cite cannot be fetched; Settings › About shows whether " +
  "they are on."
const cataloguesUnreachable = (reason: string) =>
  `The online catalogues could not be reached (${reason}), so the works your papers cite are not known yet. ` +
  "Refresh once you are online."

/// The works two or more of the user's papers cite, in the whole library or one collection.
export function CommonCitationsView(props: CommonCitationsViewProps) {
  const { scope, memberIdsOf, onSaveCited, onClose } = props
  const { citations, loading, error, ran, run } = useCommonCitations()
  const [mode, setMode] = useState<CommonCitationsMode>("list")
  const saveCitation = useCallback(
    (citation: CommonCitation) => onSaveCited(commonToCitedWork(citation)),
    [onSaveCited],
  )
  const { marks, save: saveMarked } = useSaveMarks(saveCitation)
  const save = useCallback((citation: CommonCitation) => void saveMarked(citation.key, citation), [saveMarked])
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set())
  const catalogues = useOnlineCatalogues()
  const unreachable = useStore(catalogueReach)

  const memberIds = useMemo(() => (scope === null ? null : memberIdsOf(scope)), [scope, memberIdsOf])
  const refresh = useCallback(() => void run(memberIds), [run, memberIds])
  useEffect(refresh, [refresh])

  const openPaper = useCallback(
    (id: string) => {
      onClose()
      window.dispatchEvent(new CustomEvent(SELECT_PAPER_EVENT, { detail: { id } }))
    },
    [onClose],
  )
  const toggleExpanded = (key: string) =>
    setExpanded((was) => {
      const next = new Set(was)
      if (!next.delete(key)) next.add(key)
      return next
    })

  const showNetwork = mode === "network" && ran && !loading && !error && citations.length > 0
  const quoted = `“${scope}”`
  return (
    <div className="common-citations">
      <CommonCitationsHeader
        collections={props.collections}
        scope={scope}
        onScopeChange={props.onScopeChange}
        mode={mode}
        onModeChange={setMode}
        loading={loading}
        onRefresh={refresh}
      />
      <p className="common-citations__description">
        {memberIds === null
          ? "Works cited by two or more of your saved papers - the shared foundations worth importing."
          : `Works cited by two or more papers in ${quoted} (${memberIds.length} papers) - this topic's shared foundations.`}
      </p>
      <div className="common-citations__body">
        {showNetwork ? (
          <Suspense fallback={null}>
            <CitationNetwork citations={citations} saveStates={marks} onSaveCited={save} onOpenPaper={openPaper} />
          </Suspense>
        ) : (
          <>
            {loading && (
              <div className="common-citations__status">
                Grouping your papers' citations
                <LoadingDots />
              </div>
            )}
            {error && (
              <div className="common-citations__status common-citations__status--error" role="alert">
                {error}
              </div>
            )}
            {ran && !loading && !error && citations.length === 0 && (
              <EmptyState
                title={scope === null ? "No common citations yet" : `No common citations in ${quoted} yet`}
                body={
                  memberIds !== null && memberIds.length < 2
                    ? "This collection needs at least two papers before they can share citations."
                    : catalogues === false
                      ? CATALOGUES_OFF
                      : unreachable !== null
                        ? cataloguesUnreachable(unreachable)
                        : "Open two or more papers cited references section first. Works they cite in common will show up here."
                }
              />
            )}
            {mode === "list" && citations.length > 0 && (
              <ul className="common-citations__list">
                {citations.map((citation) => (
                  <CommonCitationRow
                    key={citation.key}
                    citation={citation}
                    state={citation.in_local_library ? SAVED : marks.get(citation.key)}
                    expanded={expanded.has(citation.key)}
                    onSave={() => save(citation)}
                    onToggleExpanded={() => toggleExpanded(citation.key)}
                  />
                ))}
              </ul>
            )}
          </>
        )}
      </div>
    </div>
  )
}
