import { memo, type MouseEvent } from "react"
import { CircleAlert, FileQuestion, FileText, LoaderCircle } from "lucide-react"
import { paperTitle, unsearchableText, type LibraryPaper } from "../core/engine/libraryPaper"
import { formatCitationCount, parseEngineDate, type LibraryColumnVisibility } from "./librarySort"
import { paperHasPdf } from "./storedPdfPaths"

export type RowHandlers = {
  onSelect: (id: string, shift: boolean, toggle: boolean) => void
  onContextMenu: (id: string, event: MouseEvent) => void
  onOpenPdf: (paper: LibraryPaper) => void
}

type LibraryRowProps = RowHandlers & {
  paper: LibraryPaper
  columns: LibraryColumnVisibility
  gridTemplate: string
  selected: boolean
  indexing: boolean
}

export const canOpenPdf = (paper: LibraryPaper, indexing: boolean) => paperHasPdf(paper) || indexing

const Truncated = ({ text, className = "" }: { text: string; className?: string }) => (
  <span className={`library-table__cell library-table__cell--truncate ${className}`} title={text || undefined}>
    {text}
  </span>
)

function AddedCell({ dateAdded }: { dateAdded?: string }) {
  const date = parseEngineDate(dateAdded)
  const text = date?.toLocaleDateString(undefined, { year: "numeric", month: "short", day: "numeric" }) ?? ""
  return (
    <span className="library-table__cell" title={date?.toLocaleString()}>
      {text}
    </span>
  )
}

function PdfCell({
  paper,
  indexing,
  onOpenPdf,
}: { paper: LibraryPaper; indexing: boolean } & Pick<RowHandlers, "onOpenPdf">) {
  const unsearchable = unsearchableText(paper.textStatus)
  return (
    <span className="library-table__cell library-table__cell--pdf">
      {canOpenPdf(paper, indexing) && (
        <button
          type="button"
          className="library-table__open"
          title="Open the PDF"
          aria-label="Open the PDF"
          onMouseDown={(event) => event.stopPropagation()}
          onClick={(event) => {
            event.stopPropagation()
            onOpenPdf(paper)
          }}
        >
          <FileText size={14} strokeWidth={1.8} aria-hidden />
        </button>
      )}
      {indexing ? (
        <span className="library-table__spinner" title="Indexing…" aria-label="Indexing" role="img">
          <LoaderCircle size={12} strokeWidth={2} aria-hidden />
        </span>
      ) : paper.indexStatus === "failed" ? (
        // A mark, not the words: the 40-pixel cell has no room for them, and they ran over the title.
        <span
          className="library-table__failed"
          title="PDF indexing failed — select this reference to retry"
          aria-label="Indexing failed"
          role="img"
        >
          <CircleAlert size={12} strokeWidth={2} aria-hidden />
        </span>
      ) : (
        unsearchable && (
          <span className="library-table__unsearchable" title={unsearchable} aria-label="Not searchable" role="img">
            <FileQuestion size={12} strokeWidth={2} aria-hidden />
          </span>
        )
      )}
    </span>
  )
}

/// One paper as a grid row; re-renders only when its own inputs change.
export const LibraryRow = memo(function LibraryRow({
  paper,
  columns,
  gridTemplate,
  selected,
  indexing,
  onSelect,
  onContextMenu,
  onOpenPdf,
}: LibraryRowProps) {
  const citations = paper.citations
  return (
    <div
      role="option"
      aria-selected={selected}
      data-paper-id={paper.id}
      className={`library-table__row${selected ? " library-table__row--selected" : ""}`}
      style={{ gridTemplateColumns: gridTemplate }}
      // Shift extends a range: keep the browser from selecting the text between the clicks.
      onMouseDown={(event) => event.shiftKey && event.preventDefault()}
      onClick={(event) => onSelect(paper.id, event.shiftKey, event.metaKey || event.ctrlKey)}
      onContextMenu={(event) => onContextMenu(paper.id, event)}
      onDoubleClick={() => canOpenPdf(paper, indexing) && onOpenPdf(paper)}
    >
      {columns.pdf && <PdfCell paper={paper} indexing={indexing} onOpenPdf={onOpenPdf} />}
      <span className="library-table__cell library-table__cell--title">
        <span
          className={`library-table__title${paper.title.trim() ? "" : " library-table__title--untitled"}`}
          title={paperTitle(paper)}
        >
          {paperTitle(paper)}
        </span>
        {!paper.doi && (
          <span
            className="library-table__no-doi"
            title="No DOI — verify or add one so this reference is citable and dedup-safe"
          >
            No DOI
          </span>
        )}
      </span>
      {columns.authors && <Truncated text={paper.authors} />}
      {columns.year && <span className="library-table__cell">{paper.year || ""}</span>}
      {columns.venue && <Truncated text={paper.venue} />}
      {columns.type && (
        <span className="library-table__cell">
          <span className="library-table__type">{paper.type}</span>
        </span>
      )}
      {columns.citations && (
        <span
          className="library-table__cell library-table__cell--end"
          title={citations !== undefined ? `${citations.toLocaleString()} citations` : undefined}
        >
          {citations !== undefined ? formatCitationCount(citations) : ""}
        </span>
      )}
      {columns.dateAdded && <AddedCell dateAdded={paper.dateAdded} />}
      <span />
    </div>
  )
})
