import { useCallback, useEffect, useRef, useState, type PointerEvent, type ReactNode } from "react"
import { draggedPanelWidth, largestPanelWidth, type PanelSide } from "./geometry"
import { pageBox, pagePoint } from "./pageSpace"
import { SIDE_PANEL_WIDTHS } from "./panelEvents"

type ResizableSidePanelProps = {
  side: PanelSide
  initial?: number
  min?: number
  max?: number
  reserve?: number
  className?: string
  /** Takes all the width there is, with no handle; what it holds stays mounted when it goes back to its width. */
  fill?: boolean
  /** Told each width the panel takes, so a panel made again can start where this one was. */
  onWidthChange?: (width: number) => void
  children?: ReactNode
}

type Drag = { pointer: number; startX: number; startWidth: number; largest: number; latest: number }

/// A side panel whose inner edge can be dragged; the centre always keeps `reserve` pixels.
export function ResizableSidePanel({
  side,
  initial = SIDE_PANEL_WIDTHS[side].initial,
  min = SIDE_PANEL_WIDTHS[side].min,
  max = SIDE_PANEL_WIDTHS[side].max,
  reserve = SIDE_PANEL_WIDTHS.reserve,
  className,
  fill = false,
  onWidthChange,
  children,
}: ResizableSidePanelProps) {
  const aside = useRef<HTMLElement>(null)
  const [width, setWidth] = useState(initial)
  const [dragging, setDragging] = useState(false)
  const drag = useRef<Drag | null>(null)
  const frame = useRef(0)

  const largest = useCallback(() => {
    const element = aside.current
    const parent = element?.parentElement
    if (!element || !parent) return max
    let others = 0
    for (const sibling of parent.children)
      if (sibling !== element && sibling.tagName === "ASIDE") others += pageBox(sibling.getBoundingClientRect()).width
    return largestPanelWidth(parent.clientWidth, others, { min, max, reserve })
  }, [min, max, reserve])

  // The row narrows with the window and with the page's zoom, which no window event reports.
  useEffect(() => {
    const shrink = () => setWidth((was) => Math.min(was, largest()))
    shrink()
    const row = aside.current?.parentElement
    if (!row || typeof ResizeObserver === "undefined") return
    const observer = new ResizeObserver(shrink)
    observer.observe(row)
    return () => observer.disconnect()
  }, [largest])

  useEffect(() => () => cancelAnimationFrame(frame.current), [])
  const told = useRef(onWidthChange)
  told.current = onWidthChange
  useEffect(() => told.current?.(width), [width])

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    event.preventDefault()
    event.currentTarget.setPointerCapture(event.pointerId)
    drag.current = {
      pointer: event.pointerId,
      startX: pagePoint(event).x,
      startWidth: width,
      largest: largest(),
      latest: width,
    }
    document.body.style.cursor = "col-resize"
    document.body.style.userSelect = "none"
    setDragging(true)
  }
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current
    if (!current) return
    current.latest = draggedPanelWidth(
      side,
      { x: current.startX, width: current.startWidth },
      pagePoint(event).x,
      min,
      current.largest,
    )
    if (frame.current) return
    frame.current = requestAnimationFrame(() => {
      frame.current = 0
      if (drag.current) setWidth(drag.current.latest)
    })
  }
  const onPointerEnd = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current
    if (!current) return
    if (event.currentTarget.hasPointerCapture(current.pointer))
      event.currentTarget.releasePointerCapture(current.pointer)
    cancelAnimationFrame(frame.current)
    frame.current = 0
    drag.current = null
    setWidth(current.latest)
    document.body.style.cursor = ""
    document.body.style.userSelect = ""
    setDragging(false)
  }

  return (
    <aside
      ref={aside}
      className={[`kit-side-panel kit-side-panel--${side}`, fill && "kit-side-panel--fill", className]
        .filter(Boolean)
        .join(" ")}
      style={fill ? undefined : { width }}
    >
      {children}
      {!fill && (
        <div
          className={dragging ? "kit-resize-handle kit-resize-handle--dragging" : "kit-resize-handle"}
          title="Drag to resize"
          role="separator"
          aria-orientation="vertical"
          aria-valuenow={Math.round(width)}
          aria-valuemin={min}
          aria-valuemax={max}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerEnd}
          onPointerCancel={onPointerEnd}
        />
      )}
    </aside>
  )
}
