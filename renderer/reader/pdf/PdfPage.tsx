import { useEffect, useRef, type ClipboardEvent, type RefObject } from "react"
import type { PDFPageProxy } from "pdfjs-dist"
import { copiedVerticalText } from "./copiedText"
import { pdfRectToBox, withoutVerticalForms, type PdfRect } from "./pageText"
import { usePdfPageRender } from "./usePdfPageRender"

export type PdfAnnotationRects = { id: string; rects: PdfRect[]; color?: string | null }

type PdfPageProps = {
  page: PDFPageProxy
  pageNo: number
  scale: number
  highlight?: PdfRect[] | null
  snippet?: string
  root: RefObject<HTMLElement | null>
  userAnnotations?: PdfAnnotationRects[]
  searchRects?: PdfRect[] | null
  activeSearchRects?: PdfRect[] | null
  eager?: boolean
}

/// One page: canvas, user highlights, text layer, evidence, search marks and the active match, bottom to top.
export function PdfPage({
  page,
  pageNo,
  scale,
  highlight = null,
  snippet,
  root,
  userAnnotations = [],
  searchRects = null,
  activeSearchRects = null,
  eager = false,
}: PdfPageProps) {
  const render = usePdfPageRender(page, scale, highlight, snippet, root, eager)
  const { width, height } = render.viewport
  const boxes = (rects: PdfRect[] | null, className: string, key: string) =>
    (rects ?? []).map((rect, i) => (
      <div key={`${key}-${i}`} className={`pdf-page__mark ${className}`} style={pdfRectToBox(rect, scale, height)} />
    ))
  return (
    <div
      ref={render.holderRef}
      className="pdf-page"
      style={{ width, height }}
      data-pdf-page={pageNo}
      data-testid={`pdf-page-${pageNo}`}
    >
      {/* Empty until its first bitmap is copied in (a new canvas would be 300 pixels wide): a drawn page is one
          whose canvas has a width. */}
      <canvas ref={render.canvasRef} className="pdf-page__canvas" aria-label={`Page ${pageNo}`} width={0} height={0} />
      {userAnnotations.map((annotation) =>
        annotation.rects.map((rect, i) => (
          <div
            key={`${annotation.id}-${i}`}
            className="pdf-page__mark pdf-page__mark--user"
            style={{ ...pdfRectToBox(rect, scale, height), background: annotation.color || "#FDE047" }}
          />
        )),
      )}
      <div
        ref={render.textLayerRef}
        className="pdfreader-textlayer"
        onPointerDown={render.onTextLayerPointerDown}
        onCopy={copyOrdinaryPunctuation}
      />
      {boxes(render.highlight, "pdf-page__mark--evidence", "evidence")}
      {boxes(searchRects, "pdf-page__mark--search", "search")}
      <ActiveMatch rects={activeSearchRects} scale={scale} viewportHeight={height} />
    </div>
  )
}

function ActiveMatch({
  rects,
  scale,
  viewportHeight,
}: {
  rects: PdfRect[] | null
  scale: number
  viewportHeight: number
}) {
  const first = useRef<HTMLDivElement | null>(null)
  useEffect(() => {
    if (rects?.length) first.current?.scrollIntoView({ block: "center", behavior: "smooth" })
  }, [rects, scale])
  return (rects ?? []).map((rect, i) => (
    <div
      key={i}
      ref={i === 0 ? first : undefined}
      className="pdf-page__mark pdf-page__mark--active"
      data-testid="pdf-active-match"
      style={pdfRectToBox(rect, scale, viewportHeight)}
    />
  ))
}

/// Copied text holds the punctuation the document holds, not the vertical forms pdf.js reports for vertical text,
/// and a vertical column's characters as one line.
function copyOrdinaryPunctuation(event: ClipboardEvent) {
  const selection = window.getSelection()
  const text = selection?.toString() ?? ""
  const ordinary = copiedVerticalText(selection) ?? withoutVerticalForms(text)
  if (ordinary === text) return
  event.clipboardData.setData("text/plain", ordinary)
  event.preventDefault()
}
