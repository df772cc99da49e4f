// One page's drawing: visible only within 600 px of the scroll area, a canvas rendered off-screen and copied
// in one step (redrawn 120 ms after a zoom), pdf.js's text layer following the scale at once, and the refined
// evidence highlight. A page that scrolls away gives its bitmap, text layer and page resources back.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type RefObject,
} from "react"
import type { PDFPageProxy, TextLayer } from "pdfjs-dist"
import { loadPdfJs } from "./loadPdfJs"
import { startTextLayerDrag } from "./textLayerDrag"
import { fitTextLayerSpans, magnifyTextLayer, printedSpanWidths } from "./textLayerFit"
import { containedItemRects, matchSnippetRects, toTextItems, type PdfRect } from "./pageText"

export const PDF_RENDER_MARGIN_PX = 600
export const PDF_REDRAW_DELAY_MS = 120
export const PDF_MAX_PIXEL_RATIO = 2

export const pixelRatio = () => Math.min(window.devicePixelRatio || 1, PDF_MAX_PIXEL_RATIO)

/// Sent up from a page's canvas each time a new page object's bitmap is copied in (the viewer waits for page 1's).
export const PDF_PAGE_DRAWN_EVENT = "pdfpagedrawn"

type RenderTask = ReturnType<PDFPageProxy["render"]>

/// A page drawn at `scale` on a canvas of its own; `started` gets pdf.js's task, for cancelling.
async function drawnOffscreen(page: PDFPageProxy, scale: number, started?: (task: RenderTask) => void) {
  const offscreen = document.createElement("canvas")
  const viewport = page.getViewport({ scale: scale * pixelRatio() })
  offscreen.width = Math.floor(viewport.width)
  offscreen.height = Math.floor(viewport.height)
  const task = page.render({ canvas: offscreen, viewport })
  started?.(task)
  await task.promise
  return offscreen
}

// Pages drawn before their view is laid out, by page object: a rebuilt PDF's page 1 at the zoom of the one on
// show, drawn while the window takes the build's result in, so that its view only copies the bitmap in.
const drawnAhead = new WeakMap<PDFPageProxy, { scale: number; bitmap: Promise<HTMLCanvasElement | null> }>()

/// Starts drawing `page` at `scale` for the view that is to show it.
export function drawPdfPageAhead(page: PDFPageProxy, scale: number): void {
  if (drawnAhead.get(page)?.scale === scale) return
  drawnAhead.set(page, { scale, bitmap: drawnOffscreen(page, scale).catch(() => null) })
}

export async function createPdfTextLayer(parameters: ConstructorParameters<typeof TextLayer>[0]): Promise<TextLayer> {
  const pdfjs = await loadPdfJs()
  return new pdfjs.TextLayer(parameters)
}

/// The evidence highlight narrowed to the words: the snippet's match, else the items inside the coarse rectangles.
export async function refineHighlightRects(page: PDFPageProxy, coarse: PdfRect[], snippet: string): Promise<PdfRect[]> {
  if (page.rotate % 360 !== 0) return coarse
  try {
    const height = page.getViewport({ scale: 1 }).height
    const items = toTextItems(await page.getTextContent())
    if (snippet.trim() !== "") {
      const matched = matchSnippetRects(items, snippet, height)
      if (matched) return matched.rects
    }
    return containedItemRects(items, coarse, height)
  } catch {
    return coarse
  }
}

/// Moves a built text layer to a new scale, its spans stretched to the printed words again.
function rescaleTextLayer(
  built: { layer: TextLayer; widths: number[] },
  container: HTMLElement,
  page: PDFPageProxy,
  scale: number,
) {
  built.layer.update({ viewport: page.getViewport({ scale }) })
  magnifyTextLayer(container, scale)
  fitTextLayerSpans(built.layer.textDivs, built.widths, scale)
}

function usePageVisible(holder: RefObject<HTMLDivElement | null>, root: RefObject<HTMLElement | null>, eager: boolean) {
  const [visible, setVisible] = useState(eager || typeof IntersectionObserver === "undefined")
  // A page that shows when it is laid out starts drawing at once, not a frame later when the observer first tells.
  useLayoutEffect(() => {
    const element = holder.current
    const area = root.current?.getBoundingClientRect()
    if (!element || !area || area.height === 0) return
    const box = element.getBoundingClientRect()
    if (box.bottom >= area.top - PDF_RENDER_MARGIN_PX && box.top <= area.bottom + PDF_RENDER_MARGIN_PX) setVisible(true)
  }, [holder, root])
  useEffect(() => {
    if (eager || typeof IntersectionObserver === "undefined") return setVisible(true)
    const element = holder.current
    if (!element) return
    const observer = new IntersectionObserver((entries) => setVisible(entries[entries.length - 1].isIntersecting), {
      root: root.current,
      rootMargin: `${PDF_RENDER_MARGIN_PX}px 0px`,
    })
    observer.observe(element)
    return () => observer.disconnect()
  }, [holder, root, eager])
  return visible
}

export function usePdfPageRender(
  page: PDFPageProxy,
  scale: number,
  highlight: PdfRect[] | null,
  snippet: string | undefined,
  root: RefObject<HTMLElement | null>,
  eager: boolean,
) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null)
  const textLayerRef = useRef<HTMLDivElement | null>(null)
  const holderRef = useRef<HTMLDivElement | null>(null)
  const visible = usePageVisible(holderRef, root, eager)
  const viewport = page.getViewport({ scale })
  const drawnPage = useRef<PDFPageProxy | null>(null)
  // The page object whose bitmap the canvas holds: its text layer is built after it, so that pdf.js's worker reads
  // the page's drawing first and its text second.
  const [drawn, setDrawn] = useState<PDFPageProxy | null>(null)
  const layer = useRef<{ layer: TextLayer; widths: number[] } | null>(null)
  const scaleRef = useRef(scale)
  scaleRef.current = scale

  // Text layer: built once the page is drawn, kept in step with the scale without waiting for the canvas.
  useEffect(() => {
    const container = textLayerRef.current
    if (!visible || drawn !== page || !container) return
    let cancelled = false
    let built: TextLayer | null = null
    // A newer version of the page (a growing document) keeps the old text selectable until its own is built.
    const stale = [...container.childNodes]
    const dropStale = () => stale.forEach((node) => node.remove())
    const builtScale = scaleRef.current
    container.style.setProperty("--total-scale-factor", String(builtScale))
    container.style.setProperty("--scale-factor", String(builtScale))
    void (async () => {
      try {
        const content = await page.getTextContent()
        if (cancelled) return
        built = await createPdfTextLayer({
          textContentSource: content,
          container,
          viewport: page.getViewport({ scale: builtScale }),
        })
        if (cancelled) return built.cancel()
        await built.render()
        if (cancelled) return
        const kept = { layer: built, widths: printedSpanWidths(content) }
        rescaleTextLayer(kept, container, page, scaleRef.current)
        dropStale()
        const end = document.createElement("div")
        end.className = "endOfContent"
        container.append(end)
        layer.current = kept
      } catch {
        // A page without a text layer still reads; selection is what is lost.
        if (!cancelled) dropStale()
      }
    })()
    return () => {
      cancelled = true
      built?.cancel()
      layer.current = null
    }
  }, [page, visible, drawn])

  useEffect(() => {
    const container = textLayerRef.current
    if (!container || !layer.current) return
    container.style.setProperty("--total-scale-factor", String(scale))
    container.style.setProperty("--scale-factor", String(scale))
    rescaleTextLayer(layer.current, container, page, scale)
  }, [page, scale])

  // Canvas: a new page draws at once (or takes the bitmap drawn ahead for it), a new scale after 120 ms; the old
  // bitmap stays stretched meanwhile.
  useEffect(() => {
    if (!visible) return
    let cancelled = false
    let task: RenderTask | null = null
    const delay = drawnPage.current === page ? PDF_REDRAW_DELAY_MS : 0
    const timer = setTimeout(async () => {
      const ahead = drawnAhead.get(page)
      drawnAhead.delete(page)
      let offscreen = ahead?.scale === scale ? await ahead.bitmap : null
      if (cancelled) return
      try {
        offscreen ??= await drawnOffscreen(page, scale, (started) => (task = started))
      } catch {
        if (!cancelled) setDrawn(page) // A page that cannot be drawn may still have text to select.
        return
      }
      const canvas = canvasRef.current
      const context = canvas?.getContext("2d")
      if (cancelled || !canvas || !context) return
      canvas.width = offscreen.width
      canvas.height = offscreen.height
      context.drawImage(offscreen, 0, 0)
      if (drawnPage.current !== page) canvas.dispatchEvent(new Event(PDF_PAGE_DRAWN_EVENT, { bubbles: true }))
      drawnPage.current = page
      setDrawn(page)
    }, delay)
    return () => {
      cancelled = true
      clearTimeout(timer)
      task?.cancel()
    }
  }, [page, scale, visible])

  // Release when scrolled away.
  useEffect(() => {
    if (visible) return
    const canvas = canvasRef.current
    if (!drawnPage.current && !(canvas && canvas.width > 0)) return
    if (canvas) {
      canvas.width = 0
      canvas.height = 0
    }
    drawnPage.current = null
    setDrawn(null)
    const layer = textLayerRef.current
    // Keys start from the focus, else from the selection: neither may be left on text that goes.
    const focus = document.activeElement
    const unfocused = !focus || focus === document.body
    const holding =
      layer && (layer.contains(focus) || (unfocused && layer.contains(window.getSelection()?.anchorNode ?? null)))
    layer?.replaceChildren()
    if (holding) root.current?.focus({ preventScroll: true })
    page.cleanup()
  }, [visible, page, root])

  const [refined, setRefined] = useState<PdfRect[] | null>(null)
  const highlightKey = JSON.stringify(highlight)
  useEffect(() => {
    setRefined(null)
    if (!highlight?.length && !snippet?.trim()) return
    let cancelled = false
    void refineHighlightRects(page, highlight ?? [], snippet ?? "").then((rects) => !cancelled && setRefined(rects))
    return () => void (cancelled = true)
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the rectangles are compared by value
  }, [page, highlightKey, snippet])
  const drawnHighlight = refined ?? (highlight?.length ? highlight : null)

  // A press on the text layer starts a selection by drag (textLayerDrag.ts).
  const onTextLayerPointerDown = useCallback(
    (event: ReactPointerEvent<HTMLDivElement>) => {
      if (textLayerRef.current) startTextLayerDrag(textLayerRef.current, root.current, event.nativeEvent)
    },
    [root],
  )

  return { canvasRef, textLayerRef, holderRef, viewport, highlight: drawnHighlight, onTextLayerPointerDown }
}
