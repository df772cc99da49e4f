// The sidebar's "Refs" view: the manuscript's bibliography kept in references.bib, the library to cite from,
// adding by DOI or PDF, and the engine's citation suggestions.
import { useCallback, useMemo, useState } from "react"
import { FileUp, Loader2 } from "lucide-react"
import { Button } from "../../core/kit"
import { useNotify } from "../../core/shell/Notifications"
import type { LibraryPaper } from "../../core/engine/libraryPaper"
import { useOpenPdfInReader } from "../../library/useOpenPdfInReader"
import { useLibraryPapers } from "../../core/engine/useLibraryPapers"
import { BibliographySection } from "./BibliographySection"
import { CitationSuggestions } from "./CitationSuggestions"
import { LibraryCiteList } from "./LibraryCiteList"
import { useCitationSuggestions } from "./useCitationSuggestions"
import { useManuscriptBibliography } from "./useManuscriptBibliography"
import { useReferenceAdding } from "./useReferenceAdding"
import type { NamedBibliography } from "../manuscript/manuscriptLines"
import { pathBaseName } from "../../assistant/manuscriptPaths"

/// The file a sync writes: the bibliography the manuscript reads when it lies in the project, else references.bib.
const syncedFileName = (named: NamedBibliography | null) =>
  named && "path" in named ? pathBaseName(named.path) : "references.bib"

export type ReferencesPanelProps = {
  manuscriptId: string | null
  hasManuscriptText: boolean
  getManuscriptText: () => string
  /** The bibliography file the manuscript reads, which the panel keeps in step; null when it names none. */
  getBibliographyFile?: () => NamedBibliography | null
  onCite: (key: string) => void
}

export function ReferencesPanel({
  manuscriptId,
  hasManuscriptText,
  getManuscriptText,
  getBibliographyFile,
  onCite,
}: ReferencesPanelProps) {
  const { notifyError } = useNotify()
  const [filter, setFilter] = useState("")
  const library = useLibraryPapers({ searching: filter.trim() !== "" })
  const { client } = library
  const bibliography = useManuscriptBibliography(client, manuscriptId, getBibliographyFile)
  const suggestions = useCitationSuggestions(client, getManuscriptText)
  const adding = useReferenceAdding(client, library.reload)
  const openPdf = useOpenPdfInReader((failure) => notifyError(failure, "Couldn't open the PDF"))

  const cite = useCallback(
    async (paperId: string, citekey: string | null | undefined) => {
      if (citekey) return onCite(citekey)
      if (!client) return
      try {
        const answer = await client.citations.metadata(paperId)
        const first: unknown = answer?.citekey_candidates?.[0]
        if (typeof first === "string" && first) onCite(first)
      } catch (failure) {
        notifyError(failure, "Couldn't insert the citation")
      }
    },
    [client, onCite, notifyError],
  )
  const addToBibliography = useCallback(
    (paper: LibraryPaper) =>
      void bibliography.link(paper.id).catch((failure) => notifyError(failure, "Couldn't add to the bibliography")),
    [bibliography, notifyError],
  )
  const linkedIds = useMemo(() => new Set(bibliography.linked.map((r) => r.paperId)), [bibliography.linked])

  return (
    <div className="references-panel">
      <div className="references-panel__add">
        <label className="references-panel__doi">
          <input
            type="text"
            placeholder="Add by DOI..."
            aria-label="Add by DOI"
            spellCheck={false}
            value={adding.doi}
            onChange={(event) => adding.setDoi(event.target.value)}
            onKeyDown={(event) => event.key === "Enter" && void adding.submitDoi()}
          />
          {adding.addingDoi && <Loader2 size={12} className="references-panel__spin" aria-label="Adding" />}
        </label>
        <Button
          variant="secondary"
          size="sm"
          icon={adding.importing ? Loader2 : FileUp}
          disabled={adding.importing}
          className={adding.importing ? "references-panel__importing" : undefined}
          title="Import PDFs - metadata enriched from Crossref/OpenAlex"
          onClick={() => void adding.importPdfs()}
        >
          PDF
        </Button>
      </div>
      {adding.doiError && <p className="references-panel__error">{adding.doiError}</p>}
      {manuscriptId !== null && (
        <BibliographySection
          {...bibliography}
          fileName={syncedFileName(getBibliographyFile?.() ?? null)}
          onCite={(reference) => void cite(reference.paperId, reference.citekey)}
          onRemove={(reference) => void bibliography.unlink(reference.paperId)}
        />
      )}
      <LibraryCiteList
        papers={library.papers}
        loading={library.loading}
        error={library.error}
        filter={filter}
        onFilterChange={setFilter}
        linkedIds={manuscriptId !== null ? linkedIds : null}
        onAdd={addToBibliography}
        onOpenPdf={(paper) => void openPdf(paper)}
      />
      <CitationSuggestions
        {...suggestions}
        disabled={!hasManuscriptText}
        onCite={(suggestion) => void cite(suggestion.paper_id, suggestion.citekey)}
      />
    </div>
  )
}
