// The compiled PDF beside the editor: the reader's viewer over the build's bytes, and a double click on a
// page handed on as a point for reverse search.
import "../../reader/reader.css" // The page styles PdfPage draws with.
import { useEffect, useLayoutEffect, useMemo, useRef, type MouseEvent } from "react"
import { Maximize2, SquareArrowOutUpRight, X, ZoomIn, ZoomOut } from "lucide-react"
import { IconButton, LoadingDots, Tooltip } from "../../core/kit"
import { PdfPage } from "../../reader/pdf/PdfPage"
import { pdfPointAtEvent } from "../../reader/pdf/pdfPointAtEvent"
import { openPdfDocumentAhead } from "../../reader/pdf/loadPdfJs"
import { drawPdfPageAhead } from "../../reader/pdf/usePdfPageRender"
import { usePdfViewer, type PdfViewer } from "../../reader/pdf/usePdfViewer"
import { placeOf, scrollToPlace, type PageBox, type PdfPlace } from "./pdfPlace"

/// How a build's PDF opens: its page 1 is drawn sooner without loading its fonts into the page.
export const COMPILED_PDF_OPENING = { glyphOutlines: true }

// The zoom each shown build's PDF is drawn at, by its bytes: the next build's page 1 is drawn ahead at it.
const shownScales = new WeakMap<Uint8Array, number>()

/// Opens a build's PDF while the window takes the build's result in, and when it replaces `shown` draws its page 1
/// at the zoom `shown` is drawn at, so that the view that replaces it only copies the page in.
export function openCompiledPdfAhead(data: Uint8Array, shown: Uint8Array | null): void {
  const opening = openPdfDocumentAhead(data, { ...COMPILED_PDF_OPENING, beside: shown })
  const scale = shown && shownScales.get(shown)
  if (!scale) return
  opening
    .then((task) => task.promise)
    .then((document) => document.getPage(1))
    .then((page) => drawPdfPageAhead(page, scale))
    .catch(() => {}) // The view's own open and drawing report a failure.
}

type ReverseClick = (page: number, x: number, y: number) => unknown

/// Where each build's reader was, by a key naming what was built (its root and target).
export type PdfPlaces = { key: string; places: Map<string, PdfPlace> }

type CompiledPdfViewProps = {
  data: Uint8Array
  label?: string
  keepWhileLoading?: boolean
  eager?: boolean
  onReverseClick?: ReverseClick
  onClose?: () => void
  /** A new build under the same key shows where the last one was read. */
  place?: PdfPlaces | null
  onOpenInReader?: () => void
}

export function CompiledPdfView({
  data,
  label = "Compiled PDF",
  keepWhileLoading = false,
  eager = false,
  onReverseClick,
  onClose,
  place = null,
  onOpenInReader,
}: CompiledPdfViewProps) {
  const source = useMemo(
    () => ({ kind: "bytes" as const, data, title: label, growing: keepWhileLoading, ...COMPILED_PDF_OPENING }),
    [data, label, keepWhileLoading],
  )
  const viewer = usePdfViewer(source)
  useEffect(() => void shownScales.set(data, viewer.scale), [data, viewer.scale])
  // The first build fits the pane's width; later builds keep whatever zoom the user chose.
  const fitted = useRef(false)
  const { ready, fitWidth } = viewer
  useEffect(() => {
    if (!ready || fitted.current) return
    fitted.current = true
    fitWidth()
  }, [ready, fitWidth])
  const onScroll = useKeptPlace(viewer, data, place)
  return (
    <PdfViewerPane
      viewer={viewer}
      label={label}
      eager={eager}
      onReverseClick={onReverseClick}
      onClose={onClose}
      onOpenInReader={onOpenInReader}
      onScroll={onScroll}
    />
  )
}

const pageBoxes = (viewer: PdfViewer): PageBox[] => {
  const top = viewer.scrollRef.current?.getBoundingClientRect().top ?? 0
  return viewer.pageWraps.current.flatMap((wrap) => {
    if (!wrap) return []
    const box = wrap.getBoundingClientRect()
    return [{ top: box.top - top, height: box.height }]
  })
}

/// Once a document shows all its pages it goes to the place remembered under its key; from then on scrolling
/// updates that place. The blank pane of a document still loading is never taken for the reader's place.
function useKeptPlace(viewer: PdfViewer, data: Uint8Array, place: PdfPlaces | null) {
  const settledFor = useRef<Uint8Array | null>(null)
  const latest = useRef(place)
  latest.current = place
  // The viewer answers a new document one render late: until its pages change, they are the last document's.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- taken once per document, on purpose.
  const previousPages = useMemo(() => viewer.pages, [data])
  const complete = viewer.ready && viewer.pages.length === viewer.pageCount && viewer.pages !== previousPages
  useLayoutEffect(() => {
    const scroller = viewer.scrollRef.current
    if (!complete || settledFor.current === data || !scroller) return
    settledFor.current = data
    const kept = latest.current && latest.current.places.get(latest.current.key)
    const delta = kept ? scrollToPlace(pageBoxes(viewer), kept) : null
    if (delta === null || !kept) return
    scroller.scrollTop += delta
    scroller.scrollLeft = kept.left
  }, [complete, data, viewer])
  return () => {
    const scroller = viewer.scrollRef.current
    const { current } = latest
    if (!current || !scroller || settledFor.current !== data) return
    const now = placeOf(pageBoxes(viewer), scroller.scrollLeft)
    if (now) current.places.set(current.key, now)
  }
}

export function PdfViewerPane({
  viewer,
  label,
  eager = false,
  onReverseClick,
  onClose,
  onScroll,
  onOpenInReader,
}: {
  viewer: PdfViewer
  label: string
  eager?: boolean
  onReverseClick?: ReverseClick
  onClose?: () => void
  onScroll?: () => void
  onOpenInReader?: () => void
}) {
  const onDoubleClick = (event: MouseEvent) => {
    const point = pdfPointAtEvent(event, viewer.scale)
    if (point) void onReverseClick?.(point.page, point.xPt, point.yPt)
  }
  const hasPages = viewer.pages.length > 0
  return (
    <div className="compiled-pdf">
      {/* Focusable, as the reader's pages are: a click on a page gives the PDF the zoom keys. */}
      <div
        className="compiled-pdf__scroll"
        ref={viewer.scrollRef}
        tabIndex={-1}
        aria-label={label}
        role="region"
        onDoubleClick={onReverseClick ? onDoubleClick : undefined}
        onScroll={onScroll}
      >
        {viewer.error !== null ? (
          <p className="compiled-pdf__status compiled-pdf__status--error" role="alert">
            {"Couldn’t render the PDF: " + viewer.error}
          </p>
        ) : !hasPages ? (
          <p className="compiled-pdf__status" role="progressbar" aria-label="Rendering">
            Rendering
            <LoadingDots />
          </p>
        ) : (
          <div className="compiled-pdf__pages" ref={viewer.contentRef}>
            {viewer.pages.map((page, i) => (
              <div key={i + 1} data-page-no={i + 1} ref={(element) => void (viewer.pageWraps.current[i] = element)}>
                <PdfPage page={page} pageNo={i + 1} scale={viewer.scale} root={viewer.scrollRef} eager={eager} />
              </div>
            ))}
          </div>
        )}
      </div>
      {((hasPages && viewer.error === null) || onClose) && (
        <div className="compiled-pdf__controls">
          {hasPages && viewer.error === null && (
            <>
              <IconButton icon={ZoomOut} label="Zoom out" size="sm" onClick={() => viewer.zoom(-1)} />
              <IconButton icon={ZoomIn} label="Zoom in" size="sm" onClick={() => viewer.zoom(1)} />
              <Tooltip label="Fit width">
                <button type="button" className="compiled-pdf__fit" onClick={viewer.fitWidth}>
                  <Maximize2 size={12} aria-hidden />
                  Fit
                </button>
              </Tooltip>
              {onOpenInReader && (
                <IconButton
                  icon={SquareArrowOutUpRight}
                  label="Open in a reader tab"
                  size="sm"
                  onClick={onOpenInReader}
                />
              )}
            </>
          )}
          {onClose && <IconButton icon={X} label="Close PDF" size="sm" onClick={onClose} />}
        </div>
      )}
    </div>
  )
}
