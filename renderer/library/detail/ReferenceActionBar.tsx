import { BookOpen, Download, ExternalLink, Star } from "lucide-react"
import { Button } from "../../core/kit"
import type { EngineManuscript } from "../../plan/manuscriptRecords"
import type { CiteResult } from "../citeIntoManuscript"
import type { LibraryPaper } from "../../core/engine/libraryPaper"
import { CiteButton } from "./CiteButton"

type ReferenceActionBarProps = {
  paper: LibraryPaper
  /** The address its entry gives, open access or not (a publisher's page, a DOI link). */
  link?: string
  saved: boolean
  onSave: () => void
  onCite: (manuscript: EngineManuscript) => void
  citeStatus: CiteResult | null
  exporting: boolean
  canExport: boolean
  onExport: () => void
  exportStatus: string | null
}

export function ReferenceActionBar(props: ReferenceActionBarProps) {
  const { paper } = props
  return (
    <div className="paper-detail__actions">
      <div className="paper-detail__action-row">
        {paper.openAccessUrl && (
          <a
            className="paper-detail__oa"
            href={paper.openAccessUrl}
            target="_blank"
            rel="noopener noreferrer"
            title="Open the open-access full text"
          >
            <BookOpen size={13} strokeWidth={2} aria-hidden /> Read (OA){" "}
            <ExternalLink size={12} strokeWidth={2} aria-hidden />
          </a>
        )}
        {!paper.openAccessUrl && props.link && (
          <a className="paper-detail__link" href={props.link} target="_blank" rel="noopener noreferrer" title={props.link}>
            Open link <ExternalLink size={12} strokeWidth={2} aria-hidden />
          </a>
        )}
        {!props.saved && (
          <Button variant="secondary" size="sm" icon={Star} onClick={props.onSave}>
            {" "}
            Add to library
          </Button>
        )}
        <CiteButton onCite={props.onCite} />
        <Button
          variant="secondary"
          size="sm"
          icon={Download}
          title="Export this reference as a .bib file"
          disabled={props.exporting || !props.canExport}
          onClick={props.onExport}
        >
          {props.exporting ? "Exporting…" : "Export as BibTeX"}
        </Button>
      </div>
      {props.citeStatus?.text && (
        <div
          className={
            props.citeStatus.error ? "paper-detail__status paper-detail__status--error" : "paper-detail__status"
          }
        >
          {props.citeStatus.text}
        </div>
      )}
      {props.exportStatus && <div className="paper-detail__status">{props.exportStatus}</div>}
    </div>
  )
}
