// The hook behind every PDF display: loads a source with pdf.js, publishes page 1 alone and then all pages,
// keeps the zoom scale and the current page, and zooms by buttons, keys and Ctrl-wheel or pinch. It draws
// nothing: the consumer lays out one wrapper per page and renders `PdfPage` inside it.
//
//   empty → opening → first page → all pages        (a growing source keeps its old pages until then)
//   wheel gesture: idle → previewing (CSS transform) → committed (re-render) → correcting (≤ 220 ms) → idle
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react"
import type { PDFDocumentLoadingTask, PDFDocumentProxy, PDFPageProxy } from "pdfjs-dist"
import { getLibraryBridge } from "../../core/bridge/bridge"
import { useStoredPdfWrites } from "../../core/bridge/storedPdfWrites"
import { pageBox, pagePoint } from "../../core/kit/pageSpace"
import { closePdfDocument, openPdfDocument, openStoredPdf } from "./loadPdfJs"
import { registerPdfZoomTarget } from "./pdfZoomTargets"
import { PDF_PAGE_DRAWN_EVENT } from "./usePdfPageRender"
import {
  clampPdfZoom,
  fitWidthScale,
  loadErrorText,
  pageShowing,
  PDF_IDLE_CLEANUP_MS,
  PDF_READING_UNAVAILABLE,
  PDF_SETTLE_FALLBACK_MS,
  PDF_SETTLE_TRANSITION_MS,
  PDF_WHEEL_SETTLE_MS,
  pdfViewerCapabilities,
  wheelDeltaPx,
  wheelZoomFactor,
  zoomedScale,
  type PdfSource,
  type PdfViewerCapabilities,
} from "./pdfViewerModel"

export type PdfViewer = {
  pages: PDFPageProxy[]
  pageCount: number
  error: string | null
  ready: boolean
  scale: number
  currentPage: number
  scrollRef: RefObject<HTMLDivElement | null>
  contentRef: RefObject<HTMLDivElement | null>
  /** The consumer stores page n's wrapper (carrying "data-page-no") at index n − 1. */
  pageWraps: RefObject<(HTMLElement | null)[]>
  capabilities: PdfViewerCapabilities
  zoom(direction: number): void
  fitWidth(): void
  scrollToPage(pageNo: number): void
}

const byteLength = (data: ArrayBuffer | Uint8Array | null | undefined) => data?.byteLength ?? 0

// pdf.js's worker answers requests in turn: the other pages are asked for once page 1 is drawn, so that looking
// them up does not hold its drawing back. A view that is not shown (a tab opened behind another) draws nothing,
// and a page that fails never says so: neither waits long.
const PAGE_ONE_WAIT_MS = 1500

function pageOneDrawn(scroller: HTMLElement | null): Promise<void> {
  return new Promise((done) => {
    if (!scroller || scroller.getClientRects().length === 0) return done()
    const finish = () => {
      clearTimeout(timer)
      scroller.removeEventListener(PDF_PAGE_DRAWN_EVENT, finish)
      done()
    }
    const timer = setTimeout(finish, PAGE_ONE_WAIT_MS)
    scroller.addEventListener(PDF_PAGE_DRAWN_EVENT, finish)
  })
}

/// The page at the view's top and how far down it the view's top is, as a share of the page's height.
type ReadingPlace = { index: number; fraction: number }

function readingPlace(scroller: HTMLElement, wrappers: readonly (HTMLElement | null)[]): ReadingPlace | null {
  const top = pageBox(scroller.getBoundingClientRect()).top
  for (const [index, wrapper] of wrappers.entries()) {
    const box = wrapper && pageBox(wrapper.getBoundingClientRect())
    if (box && box.bottom > top && box.height > 0) return { index, fraction: (top - box.top) / box.height }
  }
  return null
}

function inView(scroller: HTMLElement | null, element: HTMLElement | null | undefined): boolean {
  if (!scroller || !element) return false
  const area = scroller.getBoundingClientRect()
  const box = element.getBoundingClientRect()
  return box.bottom > area.top && box.top < area.bottom
}

export function usePdfViewer(source: PdfSource): PdfViewer {
  const [pages, setPages] = useState<PDFPageProxy[]>([])
  const [pageCount, setPageCount] = useState(0)
  const [error, setError] = useState<string | null>(null)
  const [ready, setReady] = useState(false)
  const [scale, setScale] = useState(1)
  const [currentPage, setCurrentPage] = useState(1)
  const scrollRef = useRef<HTMLDivElement | null>(null)
  const contentRef = useRef<HTMLDivElement | null>(null)
  const pageWraps = useRef<(HTMLElement | null)[]>([])
  const documentRef = useRef<PDFDocumentProxy | null>(null)
  const keptTasks = useRef<PDFDocumentLoadingTask[]>([])
  const pendingScroll = useRef<number | null>(null)
  const scaleRef = useRef(scale)
  scaleRef.current = scale
  const pagesRef = useRef(pages)
  pagesRef.current = pages

  const library = getLibraryBridge()
  const kind = source.kind
  const path = source.kind === "file" ? source.path : null
  const data = source.kind === "bytes" ? source.data : null
  const growing = source.kind === "bytes" && source.growing
  const empty = source.kind === "bytes" && byteLength(data) === 0
  const glyphOutlines = source.kind === "bytes" && !!source.glyphOutlines
  // A PDF stored again under the same name replaces the file: the tab reads the new bytes.
  const written = useStoredPdfWrites(path)

  useEffect(() => {
    let cancelled = false
    let task: PDFDocumentLoadingTask | null = null
    if (!growing) {
      setPages([])
      setPageCount(0)
      setReady(false)
    }
    setError(null)
    if (empty) return
    void (async () => {
      try {
        if (kind === "file" && !library?.readPdf) throw new Error(PDF_READING_UNAVAILABLE)
        // A file's read goes on while pdf.js and its worker load.
        task = await (kind === "file" && library
          ? openStoredPdf(path ?? "", library)
          : openPdfDocument(data ?? new Uint8Array(), { glyphOutlines }))
        if (cancelled) return void closePdfDocument(task)
        if (growing) keptTasks.current.push(task)
        const document = await task.promise
        if (cancelled) return
        setPageCount(document.numPages)
        const first = await document.getPage(1)
        if (cancelled) return
        // A newer version of a growing source keeps the shown one's pages until its own come, so the view neither
        // blanks nor jumps back to the top: its page 1 takes the old one's place first when it is in view, the
        // other pages follow together.
        const shown = pagesRef.current
        const replacing = growing && shown.length > 0
        if (!replacing || inView(scrollRef.current, pageWraps.current[0])) {
          if (!replacing) documentRef.current = document
          setPages(replacing ? [first, ...shown.slice(1, document.numPages)] : [first])
          setReady(true)
          await pageOneDrawn(scrollRef.current)
          if (cancelled) return
        }
        const numbers = Array.from({ length: document.numPages - 1 }, (_, i) => i + 2)
        const rest = await Promise.all(numbers.map((n) => document.getPage(n)))
        if (cancelled) return
        documentRef.current = document
        setPages([first, ...rest])
        setReady(true)
        if (growing) {
          for (const kept of keptTasks.current) if (kept !== task) void closePdfDocument(kept)
          keptTasks.current = [task]
        }
      } catch (failure) {
        if (!cancelled) setError(loadErrorText(failure))
      }
    })()
    return () => {
      cancelled = true
      if (!growing) {
        if (task) void closePdfDocument(task)
        pageWraps.current = []
      }
    }
  }, [kind, path, written, data, growing, empty, glyphOutlines, library])

  useEffect(
    () => () => {
      for (const kept of keptTasks.current) void closePdfDocument(kept)
      keptTasks.current = []
    },
    [],
  )

  // After Fit the pages follow the area's width (the thumbnails opening beside them, the window narrowing) until
  // the user zooms otherwise, and the view stays on the place being read.
  const fitting = useRef(false)
  const keptPlace = useRef<ReadingPlace | null>(null)
  const setScaleByHand = useCallback((scale: number | ((was: number) => number)) => {
    fitting.current = false
    keptPlace.current = null
    setScale(scale)
  }, [])
  const zoom = useCallback(
    (direction: number) => setScaleByHand((was) => zoomedScale(was, direction)),
    [setScaleByHand],
  )

  const fitWidth = useCallback(() => {
    const scroller = scrollRef.current
    const widest = Math.max(0, ...pagesRef.current.map((page) => page.getViewport({ scale: 1 }).width))
    const fitted = scroller ? fitWidthScale(widest, scroller.clientWidth) : null
    keptPlace.current = null
    if (fitted === null) return
    fitting.current = true
    setScale(fitted)
  }, [])

  useEffect(() => {
    const scroller = scrollRef.current
    if (!scroller || typeof ResizeObserver === "undefined") return
    let width = scroller.clientWidth
    const observer = new ResizeObserver(() => {
      if (scroller.clientWidth === width) return
      width = scroller.clientWidth
      if (!fitting.current) return
      fitWidth()
      keptPlace.current = readingPlace(scroller, pageWraps.current)
    })
    observer.observe(scroller)
    return () => observer.disconnect()
  }, [ready, fitWidth])

  // Before paint at the refitted scale: the place read before is brought back to the view's top.
  useLayoutEffect(() => {
    const place = keptPlace.current
    keptPlace.current = null
    const scroller = scrollRef.current
    const wrapper = place && pageWraps.current[place.index]
    if (!scroller || !wrapper) return
    const box = pageBox(wrapper.getBoundingClientRect())
    scroller.scrollTop += box.top + place.fraction * box.height - pageBox(scroller.getBoundingClientRect()).top
  }, [scale])

  const scrollToPage = useCallback((pageNo: number) => {
    const wrapper = pageWraps.current[pageNo - 1]
    if (wrapper) {
      pendingScroll.current = null
      wrapper.scrollIntoView({ block: "start", behavior: "instant" })
    } else pendingScroll.current = pageNo
  }, [])

  useEffect(() => {
    const pending = pendingScroll.current
    if (pending !== null && pageWraps.current[pending - 1]) scrollToPage(pending)
  }, [pages, scrollToPage])

  // The current page: the one covering the most of the view, measured as the view scrolls, resizes or zooms.
  useEffect(() => {
    const root = scrollRef.current
    if (!root || pages.length === 0) return
    let frame = 0
    const measure = () => {
      frame = 0
      const view = root.getBoundingClientRect()
      const boxes = pageWraps.current.map((wrapper) => wrapper?.getBoundingClientRect() ?? null)
      const showing = pageShowing(boxes, view.top, view.bottom)
      if (showing !== null) setCurrentPage(showing)
    }
    const schedule = () => void (frame ||= requestAnimationFrame(measure))
    schedule()
    root.addEventListener("scroll", schedule, { passive: true })
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(schedule)
    resized?.observe(root)
    return () => {
      root.removeEventListener("scroll", schedule)
      resized?.disconnect()
      cancelAnimationFrame(frame)
    }
  }, [pages, scale])

  // Idle clean-up: after 30 s without change the document gives back its cached page data, keeping fonts.
  useEffect(() => {
    if (pages.length === 0) return
    const timer = setTimeout(() => void documentRef.current?.cleanup(true).catch(() => {}), PDF_IDLE_CLEANUP_MS)
    return () => clearTimeout(timer)
  }, [scale, currentPage, pages])

  // The zoom keys and the View menu's zoom commands reach the viewer under the pointer or holding the focus.
  useEffect(() => registerPdfZoomTarget({ element: () => scrollRef.current, zoom, fitWidth }), [zoom, fitWidth])

  useWheelZoom(scrollRef, contentRef, scaleRef, setScaleByHand, ready)

  return {
    pages,
    pageCount,
    error,
    ready,
    scale,
    currentPage,
    scrollRef,
    contentRef,
    pageWraps,
    capabilities: pdfViewerCapabilities(source),
    zoom,
    fitWidth,
    scrollToPage,
  }
}

/// A wheel gesture: the scale it started at and has reached, the scroll offsets it is heading for, the pointer
/// in the view and where the pages' box starts in the scrolled area (the view's padding, which does not scale).
type Gesture = {
  startScale: number
  live: number
  vx: number
  vy: number
  ox: number
  oy: number
  cx: number
  cy: number
  factor: number
}
/// Where a gesture ended: the scroll offsets it reached, and the point of the page under the pointer (as
/// fractions of that page's box) with where the preview showed that page.
type Anchor = {
  x: number
  y: number
  page: Element
  fx: number
  fy: number
  pointerX: number
  pointerY: number
  left: number
  top: number
}

/// The page wrapper under a height of the view (or the nearest one), else the content itself.
function pageAt(content: HTMLElement, y: number): Element {
  let nearest: Element = content
  let distance = Infinity
  for (const page of content.children) {
    const box = pageBox(page.getBoundingClientRect())
    const off = y < box.top ? box.top - y : y > box.bottom ? y - box.bottom : 0
    if (off < distance) [nearest, distance] = [page, off]
  }
  return nearest
}

/// Ctrl-wheel and pinch: preview with one transform per frame, commit once the wheel settles, then bring the
/// point under the pointer back under it and ease away the jump the re-laid-out content would make.
function useWheelZoom(
  scrollRef: RefObject<HTMLDivElement | null>,
  contentRef: RefObject<HTMLDivElement | null>,
  scaleRef: RefObject<number>,
  setScale: (scale: number) => void,
  ready: boolean,
) {
  const anchor = useRef<Anchor | null>(null)
  const cleanup = useRef<(() => void) | null>(null)
  const resume = useRef<(() => void) | null>(null)
  const committed = useRef(0)
  const [commits, setCommits] = useState(0)

  useEffect(() => {
    const scroller = scrollRef.current
    if (!scroller) return
    let gesture: Gesture | null = null
    let frame = 0
    let settle = 0
    // Wheel events between a commit and its re-render: the pages are still laid out at the old scale, so they
    // wait and go on as the next gesture once the new scale is in place.
    let waiting: { ox: number; oy: number; factor: number } | null = null

    const apply = () => {
      frame = 0
      const content = contentRef.current
      if (!gesture || !content) return
      const next = clampPdfZoom(gesture.live * gesture.factor)
      gesture.factor = 1
      if (next !== gesture.live) {
        const ratio = next / gesture.live
        const [ox, oy] = [gesture.ox - gesture.cx, gesture.oy - gesture.cy]
        gesture.vx = (gesture.vx + ox) * ratio - ox
        gesture.vy = (gesture.vy + oy) * ratio - oy
        gesture.live = next
      }
      const dx = scroller.scrollLeft - gesture.vx
      const dy = scroller.scrollTop - gesture.vy
      content.style.transform = `translate3d(${dx}px, ${dy}px, 0) scale(${gesture.live / gesture.startScale})`
    }

    const finish = () => {
      if (frame) cancelAnimationFrame(frame)
      apply()
      const content = contentRef.current
      const ended = gesture
      gesture = null
      if (!ended || !content) return
      if (ended.live === scaleRef.current) {
        content.style.transform = ""
        content.style.willChange = ""
        scroller.scrollLeft = ended.vx
        scroller.scrollTop = ended.vy
        return
      }
      // The re-laid-out pages need not sit where the scaled preview had them (a page narrower than the view is
      // centred, the view's padding does not scale): the point under the pointer is what is kept.
      const area = pageBox(scroller.getBoundingClientRect())
      const pointerX = area.left + ended.ox
      const pointerY = area.top + ended.oy
      const page = pageAt(content, pointerY)
      const box = pageBox(page.getBoundingClientRect())
      anchor.current = {
        x: ended.vx,
        y: ended.vy,
        page,
        fx: box.width > 0 ? (pointerX - box.left) / box.width : 0,
        fy: box.height > 0 ? (pointerY - box.top) / box.height : 0,
        pointerX,
        pointerY,
        left: box.left,
        top: box.top,
      }
      setScale(ended.live)
      committed.current++
      setCommits(committed.current)
    }

    const take = (ox: number, oy: number, factor: number) => {
      const content = contentRef.current
      if (!content) return
      if (!gesture) {
        cleanup.current?.()
        const startScale = scaleRef.current
        const [vx, vy] = [scroller.scrollLeft, scroller.scrollTop]
        const [area, box] = [pageBox(scroller.getBoundingClientRect()), pageBox(content.getBoundingClientRect())]
        const [cx, cy] = [box.left - area.left + vx, box.top - area.top + vy]
        gesture = { startScale, live: startScale, vx, vy, ox, oy, cx, cy, factor: 1 }
        content.style.transition = "none"
        content.style.transformOrigin = "0 0"
        content.style.willChange = "transform"
      }
      gesture.ox = ox
      gesture.oy = oy
      gesture.factor *= factor
      if (!frame) frame = requestAnimationFrame(apply)
      clearTimeout(settle)
      settle = window.setTimeout(finish, PDF_WHEEL_SETTLE_MS)
    }

    const onWheel = (event: WheelEvent) => {
      if (!(event.ctrlKey || event.metaKey)) return
      event.preventDefault()
      if (!contentRef.current) return
      const factor = wheelZoomFactor(wheelDeltaPx(event.deltaY, event.deltaMode))
      const area = pageBox(scroller.getBoundingClientRect())
      const pointer = pagePoint(event)
      const [ox, oy] = [pointer.x - area.left, pointer.y - area.top]
      if (anchor.current) waiting = { ox, oy, factor: (waiting?.factor ?? 1) * factor }
      else take(ox, oy, factor)
    }

    resume.current = () => {
      const next = waiting
      waiting = null
      if (next) take(next.ox, next.oy, next.factor)
    }

    scroller.addEventListener("wheel", onWheel, { passive: false })
    return () => {
      scroller.removeEventListener("wheel", onWheel)
      resume.current = null
      if (frame) cancelAnimationFrame(frame)
      clearTimeout(settle)
    }
  }, [scrollRef, contentRef, scaleRef, setScale, ready])

  // After the committed scale has re-rendered, before paint: drop the preview and ease out the remaining shift.
  useLayoutEffect(() => {
    const content = contentRef.current
    const scroller = scrollRef.current
    const remembered = anchor.current
    anchor.current = null
    if (!content || !scroller || !remembered) return
    content.style.transform = ""
    scroller.scrollLeft = remembered.x
    scroller.scrollTop = remembered.y
    const page = remembered.page.isConnected ? remembered.page : content
    const laid = pageBox(page.getBoundingClientRect())
    scroller.scrollLeft += laid.left + remembered.fx * laid.width - remembered.pointerX
    scroller.scrollTop += laid.top + remembered.fy * laid.height - remembered.pointerY
    const box = pageBox(page.getBoundingClientRect())
    const dx = remembered.left - box.left
    const dy = remembered.top - box.top
    if (Math.abs(dx) < 1 && Math.abs(dy) < 1) {
      content.style.willChange = ""
      resume.current?.()
      return
    }
    content.style.transition = "none"
    content.style.transform = `translate3d(${dx}px, ${dy}px, 0)`
    void content.offsetWidth // Commits the shifted position so the transition starts from it.
    content.style.transition = `transform ${PDF_SETTLE_TRANSITION_MS}ms cubic-bezier(0.2, 0.7, 0.2, 1)`
    content.style.transform = ""
    const clear = () => {
      clearTimeout(fallback)
      content.removeEventListener("transitionend", onEnd)
      content.style.transition = ""
      content.style.transform = ""
      content.style.willChange = ""
      cleanup.current = null
    }
    const onEnd = (event: TransitionEvent) => event.target === content && clear()
    const fallback = window.setTimeout(clear, PDF_SETTLE_FALLBACK_MS)
    content.addEventListener("transitionend", onEnd)
    cleanup.current = clear
    resume.current?.()
  }, [commits, contentRef, scrollRef])
}
