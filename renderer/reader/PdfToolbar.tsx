import type { ReactNode } from "react"
import { PanelLeft, ZoomIn, ZoomOut } from "lucide-react"
import { Button, IconButton, Tooltip } from "../core/kit"
import type { PdfViewer } from "./pdf/usePdfViewer"
import { PdfSearchBox } from "./PdfSearchBox"
import type { PdfDocumentSearch } from "./search/usePdfDocumentSearch"

type PdfToolbarProps = {
  title: string
  viewer: PdfViewer
  search: PdfDocumentSearch
  /** Indexing found the text unreadable: search says so when it finds nothing. */
  unreadable?: boolean
  thumbnailsOpen: boolean
  onToggleThumbnails(): void
  /** The translation status and menu, when the reader offers them. */
  translation?: ReactNode
}

/// Title and page position, the thumbnail toggle, zoom, translation and search; controls wait for page 1.
export function PdfToolbar({
  title,
  viewer,
  search,
  unreadable = false,
  thumbnailsOpen,
  onToggleThumbnails,
  translation,
}: PdfToolbarProps) {
  const hasPages = viewer.pages.length > 0
  const count = viewer.pageCount || viewer.pages.length
  return (
    <div className="pdf-toolbar" role="toolbar" aria-label="PDF" data-pdf-controls>
      <div className="pdf-toolbar__start">
        {hasPages && (
          <IconButton
            icon={PanelLeft}
            label={thumbnailsOpen ? "Hide thumbnails" : "Show thumbnails"}
            aria-label={thumbnailsOpen ? "Hide page thumbnails" : "Show page thumbnails"}
            active={thumbnailsOpen}
            className={thumbnailsOpen ? "pdf-toolbar__toggle--open" : undefined}
            tooltipSide="bottom"
            onClick={onToggleThumbnails}
          />
        )}
        <div className="pdf-toolbar__heading">
          <span className="pdf-toolbar__title" title={title}>
            {title}
          </span>
          {hasPages && (
            <span className="pdf-toolbar__position" aria-live="polite" data-testid="pdf-page-position">
              {"Page "}
              {viewer.currentPage}
              {" / "}
              {count}
            </span>
          )}
        </div>
      </div>
      <div className="pdf-toolbar__zoom">
        {hasPages && (
          <>
            <IconButton
              icon={ZoomOut}
              label="Zoom out"
              tooltipSide="bottom"
              tooltipDelay={0}
              onClick={() => viewer.zoom(-1)}
            />
            <IconButton
              icon={ZoomIn}
              label="Zoom in"
              tooltipSide="bottom"
              tooltipDelay={0}
              onClick={() => viewer.zoom(1)}
            />
            <span className="pdf-toolbar__separator" aria-hidden />
            <Tooltip label="Fit to width" side="bottom" delay={0}>
              <Button variant="ghost" size="sm" onClick={viewer.fitWidth}>
                Fit
              </Button>
            </Tooltip>
          </>
        )}
      </div>
      <div className="pdf-toolbar__end">
        {translation}
        {hasPages && <PdfSearchBox search={search} unreadable={unreadable} />}
      </div>
    </div>
  )
}
