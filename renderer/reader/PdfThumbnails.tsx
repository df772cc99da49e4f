import { useEffect, useRef, useState, type PointerEvent, type RefObject } from "react"
import type { PDFPageProxy } from "pdfjs-dist"
import { pixelRatio } from "./pdf/usePdfPageRender"
import { resizedRailWidth, THUMB_OBSERVER_MARGIN, THUMB_RENDER_DELAY_MS, thumbnailWidth } from "./thumbnailRail"

type PdfThumbnailsProps = {
  pages: readonly PDFPageProxy[]
  currentPage: number
  width: number
  onResize(width: number): void
  onSelect(pageNo: number): void
}

/// The rail of page thumbnails left of the reading area, with its resize handle.
export function PdfThumbnails({ pages, currentPage, width, onResize, onSelect }: PdfThumbnailsProps) {
  const drag = useRef<{ x: number; width: number } | null>(null)
  const list = useRef<HTMLOListElement | null>(null)
  const thumb = thumbnailWidth(width)
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    event.preventDefault() // A resize, not the start of a text selection across the pages.
    event.currentTarget.setPointerCapture(event.pointerId)
    drag.current = { x: event.clientX, width }
  }
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (drag.current) onResize(resizedRailWidth(drag.current.width, drag.current.x, event.clientX))
  }
  return (
    <aside className="pdf-thumbs" aria-label="Page thumbnails" style={{ width }}>
      <ol className="pdf-thumbs__list" ref={list}>
        {pages.map((page, i) => (
          <li key={i}>
            <Thumbnail
              page={page}
              pageNo={i + 1}
              width={thumb}
              current={currentPage === i + 1}
              rail={list}
              onSelect={onSelect}
            />
          </li>
        ))}
      </ol>
      <div
        className="pdf-thumbs__handle"
        role="separator"
        aria-orientation="vertical"
        aria-label="Resize thumbnails"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      />
    </aside>
  )
}

type ThumbnailProps = {
  page: PDFPageProxy
  pageNo: number
  width: number
  current: boolean
  /** The rail's scrolling list: a thumbnail is drawn as it comes near the list's view. */
  rail: RefObject<HTMLOListElement | null>
  onSelect(pageNo: number): void
}

function Thumbnail({ page, pageNo, width, current, rail, onSelect }: ThumbnailProps) {
  const button = useRef<HTMLButtonElement | null>(null)
  const canvas = useRef<HTMLCanvasElement | null>(null)
  const [seen, setSeen] = useState(typeof IntersectionObserver === "undefined")
  const base = page.getViewport({ scale: 1 })
  const height = Math.round((base.height * width) / base.width)

  // Drawn once it first comes near the viewport, and kept drawn.
  useEffect(() => {
    const element = button.current
    if (seen || !element) return
    const observer = new IntersectionObserver(
      (entries) => entries.some((entry) => entry.isIntersecting) && setSeen(true),
      { root: rail.current, rootMargin: THUMB_OBSERVER_MARGIN },
    )
    observer.observe(element)
    return () => observer.disconnect()
  }, [seen, rail])

  useEffect(() => {
    if (!seen) return
    let cancelled = false
    let task: ReturnType<PDFPageProxy["render"]> | null = null
    const timer = setTimeout(async () => {
      const viewport = page.getViewport({ scale: (width / base.width) * pixelRatio() })
      const offscreen = document.createElement("canvas")
      offscreen.width = Math.floor(viewport.width)
      offscreen.height = Math.floor(viewport.height)
      try {
        task = page.render({ canvas: offscreen, viewport })
        await task.promise
      } catch {
        return
      }
      const target = canvas.current
      const context = target?.getContext("2d")
      if (cancelled || !target || !context) return
      target.width = offscreen.width
      target.height = offscreen.height
      context.drawImage(offscreen, 0, 0)
    }, THUMB_RENDER_DELAY_MS)
    return () => {
      cancelled = true
      clearTimeout(timer)
      task?.cancel()
    }
  }, [seen, page, width, base.width])

  useEffect(() => {
    if (current) button.current?.scrollIntoView({ block: "nearest" })
  }, [current])

  return (
    <button
      ref={button}
      type="button"
      className="pdf-thumbs__item"
      aria-label={`Page ${pageNo}`}
      aria-current={current ? "page" : undefined}
      data-testid={`pdf-thumb-${pageNo}`}
      onClick={() => onSelect(pageNo)}
    >
      <span className="pdf-thumbs__paper" style={{ width, height }}>
        {/* Empty until drawn: a drawn thumbnail is one whose canvas has a width. */}
        <canvas ref={canvas} width={0} height={0} />
      </span>
      <span aria-hidden>{pageNo}</span>
    </button>
  )
}
