import "./reader.css"
import { AnimatedEllipsis } from "../core/kit"
import { HighlightDeletePopup, HighlightToolbar } from "./annotations/HighlightToolbar"
import type { PaperAnnotation } from "./annotations/annotationStore"
import { PdfPage } from "./pdf/PdfPage"
import { PdfThumbnails } from "./PdfThumbnails"
import { PdfToolbar } from "./PdfToolbar"
import { ReaderInspector } from "./ReaderInspector"
import type { ReaderTarget } from "../core/shell/readerTarget"
import { TranslateMenu } from "./translation/TranslateMenu"
import { TranslationStatus } from "./translation/TranslationStatus"
import { usePdfReader } from "./usePdfReader"

/// A reader tab's content: toolbar, thumbnail rail, the pages of the target's PDF and, for a library paper, the
/// highlight toolbars and the side panel.
export function PdfReader({ target }: { target: ReaderTarget }) {
  const { title, viewer, search, unreadable, highlight, thumbnails, openSourceAt, translation, annotations, panel } =
    usePdfReader(target)
  const hasPages = viewer.pages.length > 0
  const activeMatch = search.activeMatch
  return (
    <div className="pdf-reader" role="tabpanel" aria-label={title}>
      <PdfToolbar
        title={title}
        viewer={viewer}
        search={search}
        unreadable={unreadable}
        thumbnailsOpen={thumbnails.open}
        onToggleThumbnails={thumbnails.toggle}
        translation={
          translation.translated ? (
            <TranslationStatus {...translation} />
          ) : (
            translation.translate && <TranslateMenu onTranslate={translation.translate} />
          )
        }
      />
      <div className="pdf-reader__body">
        {thumbnails.open && hasPages && (
          <PdfThumbnails
            pages={viewer.pages}
            currentPage={viewer.currentPage}
            width={thumbnails.width}
            onResize={thumbnails.setWidth}
            onSelect={(pageNo) => {
              viewer.scrollToPage(pageNo)
              viewer.scrollRef.current?.focus({ preventScroll: true })
            }}
          />
        )}
        {/* Focusable, so that a click anywhere on the pages leaves the keys with the reading area: a page's text
            is released when it scrolls away, and keys would otherwise start from a node that is gone. */}
        <div
          className="pdf-reader__scroll"
          ref={viewer.scrollRef}
          tabIndex={-1}
          onPointerUp={annotations?.onPointerUp}
          onClick={annotations?.onClick}
        >
          {viewer.error !== null ? (
            <p className="pdf-reader__status pdf-reader__status--error" role="alert">
              {"Couldn't open the PDF: "}
              {viewer.error}
            </p>
          ) : !hasPages ? (
            <p className="pdf-reader__status">
              Opening
              <AnimatedEllipsis />
            </p>
          ) : (
            <div
              className="pdf-reader__pages"
              ref={viewer.contentRef}
              onDoubleClick={openSourceAt && ((event) => void openSourceAt(event))}
            >
              {viewer.pages.map((page, i) => {
                const pageNo = i + 1
                const evidence = highlight?.page === pageNo ? highlight : null
                return (
                  <div
                    key={pageNo}
                    data-page-no={pageNo}
                    ref={(element) => void (viewer.pageWraps.current[i] = element)}
                  >
                    <PdfPage
                      page={page}
                      pageNo={pageNo}
                      scale={viewer.scale}
                      root={viewer.scrollRef}
                      highlight={evidence?.rects ?? null}
                      snippet={evidence?.snippet}
                      userAnnotations={annotationRects(annotations?.byPage.get(pageNo))}
                      searchRects={search.matchesByPage.get(pageNo) ?? null}
                      activeSearchRects={activeMatch?.page === pageNo ? activeMatch.rects : null}
                    />
                  </div>
                )
              })}
            </div>
          )}
        </div>
        {annotations?.pendingSelection && (
          <HighlightToolbar
            selection={annotations.pendingSelection}
            area={annotations.readingArea()}
            onHighlight={() => void annotations.saveSelection(false)}
            onNote={() => void annotations.saveSelection(true)}
          />
        )}
        {annotations?.selectedHighlight && !annotations.pendingSelection && (
          <HighlightDeletePopup highlight={annotations.selectedHighlight} onDelete={annotations.deleteSelected} />
        )}
        {panel.shown && (
          <ReaderInspector
            paperId={target.paperId}
            assistantPage={target.review ? "reviews" : "references"}
            panel={panel}
            annotations={annotations?.store ?? null}
            onJump={viewer.scrollToPage}
          />
        )}
      </div>
    </div>
  )
}

const annotationRects = (list: readonly PaperAnnotation[] | undefined) =>
  (list ?? []).map((annotation) => ({ id: annotation.annotation_id, rects: annotation.rects, color: annotation.color }))
