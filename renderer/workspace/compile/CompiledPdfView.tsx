// The compiled PDF beside the editor: the reader's viewer over the build's bytes, and a double click on a
// page handed on as a point for reverse search.
import "../../reader/reader.css" // The page styles PdfPage draws with.
import { useEffect, useMemo, useRef, type MouseEvent } from "react"
import { Maximize2, SquareArrowOutUpRight, ZoomIn, ZoomOut } from "lucide-react"
import { IconButton, LoadingDots, Tooltip } from "../../core/kit"
import { PdfPage } from "../../reader/pdf/PdfPage"
import { pdfPointAtEvent } from "../../reader/pdf/pdfPointAtEvent"
import { usePdfViewer, type PdfViewer } from "../../reader/pdf/usePdfViewer"

type ReverseClick = (page: number, x: number, y: number) => unknown

type CompiledPdfViewProps = {
  data: Uint8Array
  label?: string
  keepWhileLoading?: boolean
  eager?: boolean
  onReverseClick?: ReverseClick
  onOpenInReader?: () => void
}

export function CompiledPdfView({
  data,
  label = "Compiled PDF",
  keepWhileLoading = false,
  eager = false,
  onReverseClick,
  onOpenInReader,
}: CompiledPdfViewProps) {
  const source = useMemo(
    () => ({ kind: "bytes" as const, data, title: label, growing: keepWhileLoading }),
    [data, label, keepWhileLoading],
  )
  const viewer = usePdfViewer(source)
  // The first build fits the pane's width; later builds keep whatever zoom the user chose.
  const fitted = useRef(false)
  const { ready, fitWidth } = viewer
  useEffect(() => {
    if (!ready || fitted.current) return
    fitted.current = true
    fitWidth()
  }, [ready, fitWidth])
  return (
    <PdfViewerPane
      viewer={viewer}
      label={label}
      eager={eager}
      onReverseClick={onReverseClick}
      onOpenInReader={onOpenInReader}
    />
  )
}

export function PdfViewerPane({
  viewer,
  label,
  eager = false,
  onReverseClick,
  onOpenInReader,
}: {
  viewer: PdfViewer
  label: string
  eager?: boolean
  onReverseClick?: ReverseClick
  onOpenInReader?: () => void
}) {
  const onDoubleClick = (event: MouseEvent) => {
    const point = pdfPointAtEvent(event, viewer.scale)
    if (point) void onReverseClick?.(point.page, point.xPt, point.yPt)
  }
  const hasPages = viewer.pages.length > 0
  return (
    <div className="compiled-pdf">
      <div
        className="compiled-pdf__scroll"
        ref={viewer.scrollRef}
        aria-label={label}
        role="region"
        onDoubleClick={onReverseClick ? onDoubleClick : undefined}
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
      {hasPages && viewer.error === null && (
        <div className="compiled-pdf__controls">
          <IconButton icon={ZoomOut} label="Zoom out" size="sm" onClick={() => viewer.zoom(-1)} />
          <IconButton icon={ZoomIn} label="Zoom in" size="sm" onClick={() => viewer.zoom(1)} />
          <Tooltip label="Fit width">
            <button type="button" className="compiled-pdf__fit" onClick={viewer.fitWidth}>
              <Maximize2 size={12} aria-hidden />
              Fit
            </button>
          </Tooltip>
          {onOpenInReader && (
            <IconButton icon={SquareArrowOutUpRight} label="Open in a reader tab" size="sm" onClick={onOpenInReader} />
          )}
        </div>
      )}
    </div>
  )
}
