// The heat map's own sideways scroll bar, 12 px under the grid: its thumb drags, a press on its track moves a page,
// and arrows, Page Up/Down, Home and End work while it has the focus.
import { useRef, type KeyboardEvent, type PointerEvent } from "react"
import { dragOffset, scrollThumb } from "./heatmapLayout"

type HeatmapScrollBarProps = {
  offset: number
  /// Width of the area the grid shows through, which the bar spans.
  visible: number
  /// Width of the whole grid.
  content: number
  /// One arrow key's move.
  step: number
  /// Id of the grid it moves.
  controls: string
  /// Any wanted offset; the heat map keeps it within the grid.
  onScroll: (offset: number) => void
}

export function HeatmapScrollBar({ offset, visible, content, step, controls, onScroll }: HeatmapScrollBarProps) {
  const maxOffset = Math.max(0, content - visible)
  const thumb = scrollThumb(visible, content, offset)
  const drag = useRef<{ x: number; from: number } | null>(null)

  const onKeyDown = (event: KeyboardEvent) => {
    const targets: Record<string, number> = {
      ArrowLeft: offset - step,
      ArrowRight: offset + step,
      PageUp: offset - visible,
      PageDown: offset + visible,
      Home: 0,
      End: maxOffset,
    }
    if (!(event.key in targets)) return
    event.preventDefault()
    onScroll(targets[event.key])
  }
  const pressTrack = (event: PointerEvent<HTMLDivElement>) => {
    const x = event.clientX - event.currentTarget.getBoundingClientRect().left
    if (x < thumb.start) onScroll(offset - visible)
    else if (x > thumb.start + thumb.size) onScroll(offset + visible)
  }
  const grab = (event: PointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    event.currentTarget.setPointerCapture(event.pointerId)
    drag.current = { x: event.clientX, from: offset }
  }
  const move = (event: PointerEvent<HTMLDivElement>) => {
    if (drag.current) onScroll(dragOffset(drag.current.from, event.clientX - drag.current.x, visible, content))
  }

  return (
    <div
      role="scrollbar"
      aria-label="Scroll the heatmap timeline"
      aria-controls={controls}
      aria-orientation="horizontal"
      aria-valuemin={0}
      aria-valuemax={Math.round(maxOffset)}
      aria-valuenow={Math.round(offset)}
      tabIndex={0}
      className="heatmap-scroll"
      style={{ width: visible }}
      onKeyDown={onKeyDown}
      onPointerDown={pressTrack}
    >
      <div
        className="heatmap-scroll__thumb"
        style={{ width: thumb.size, transform: `translateX(${thumb.start}px)` }}
        onPointerDown={grab}
        onPointerMove={move}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      />
    </div>
  )
}
