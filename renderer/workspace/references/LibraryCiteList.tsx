// The library, searched to find a reference to cite or add to the manuscript's bibliography.
import { Check, FileText, Loader2, Plus } from "lucide-react"
import { IconButton, SearchField } from "../../core/kit"
import { matchesLibraryQuery, paperTitle, type LibraryPaper } from "../../core/engine/libraryPaper"
import { paperHasPdf, useStoredPdfs } from "../../library/storedPdfPaths"
import { paperByline } from "./bibliography"

type LibraryCiteListProps = {
  papers: readonly LibraryPaper[]
  loading: boolean
  error: string | null
  filter: string
  onFilterChange: (text: string) => void
  /** The linked papers, or null without a manuscript (then nothing can be added). */
  linkedIds: ReadonlySet<string> | null
  onAdd: (paper: LibraryPaper) => void
  onOpenPdf: (paper: LibraryPaper) => void
}

export function LibraryCiteList({ papers, loading, error, filter, linkedIds, ...rest }: LibraryCiteListProps) {
  useStoredPdfs()
  const blank = filter.trim() === ""
  const matching = blank ? [] : papers.filter((paper) => matchesLibraryQuery(paper, filter))
  let note: string | null = null
  if (blank)
    note =
      papers.length === 0
        ? "No references yet - add by DOI or import a PDF."
        : `${papers.length} in your library · type to find one to cite.`
  else if (matching.length === 0) note = "No references match the filter."
  return (
    <section className="references-panel__section" aria-label="Library">
      <SearchField value={filter} onChange={rest.onFilterChange} placeholder="Search your library to cite…" />
      {loading && (
        <p className="references-panel__note">
          <Loader2 size={12} className="references-panel__spin" aria-hidden /> Loading
        </p>
      )}
      {error && <p className="references-panel__error">{error}</p>}
      {!loading && !error && note && <p className="references-panel__note">{note}</p>}
      <ul className="references-panel__list">
        {matching.map((paper) => {
          const hasPdf = paperHasPdf(paper)
          return (
            <li
              key={paper.id}
              className="references-panel__row references-panel__row--paper"
              title={hasPdf ? "Double-click to read the PDF" : undefined}
              onDoubleClick={() => hasPdf && rest.onOpenPdf(paper)}
            >
              <span className="references-panel__paper">
                <span className="references-panel__title">{paperTitle(paper)}</span>
                <span className="references-panel__meta">{paperByline(paper)}</span>
              </span>
              {hasPdf && <FileText size={12} aria-label="PDF attached" className="references-panel__pdf" />}
              {linkedIds &&
                (linkedIds.has(paper.id) ? (
                  <Check
                    size={13}
                    aria-label="In this manuscript's bibliography"
                    className="references-panel__linked"
                  />
                ) : (
                  <IconButton
                    icon={Plus}
                    size="sm"
                    label="Add to this manuscript's bibliography — cite it from Bibliography above"
                    aria-label={"Add " + paperTitle(paper) + " to this manuscript"}
                    onClick={() => rest.onAdd(paper)}
                  />
                ))}
            </li>
          )
        })}
      </ul>
    </section>
  )
}
