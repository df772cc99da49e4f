// The heat map's geometry: column widths from the measured cell area, the sideways offset of a grid wider than its
// area, today's badge and the scroll bar's thumb. Numbers only; the component measures and draws.
import { HEATMAP_WEEKS } from "./activity"

export const GUTTER = 28
const MONTH_CELL = 30
export const LABEL_ROW = 16

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value))

export type HeatmapGeometry = {
  column: number
  square: number
  gridWidth: number
  /// How far the grid can move sideways: 0 unless it is wider than its area by more than 1 px.
  maxOffset: number
}

/// Daily columns are floor(W / 53) px, between 4 and 18 (18 while W is unknown), with squares 3 px smaller but at
/// least 6; months are 30 px with 18 px squares.
export function heatmapGeometry(unit: "day" | "month", columns: number, areaWidth: number | null): HeatmapGeometry {
  const daily = unit === "day"
  const column = !daily ? MONTH_CELL : areaWidth === null ? 18 : clamp(Math.floor(areaWidth / HEATMAP_WEEKS), 4, 18)
  const gridWidth = columns * column
  const overflow = areaWidth === null ? 0 : gridWidth - areaWidth
  return { column, square: daily ? Math.max(6, column - 3) : 18, gridWidth, maxOffset: overflow > 1 ? overflow : 0 }
}

/// The offset, and whether the view still waits to show today's end (set on entering the daily range).
export type HeatmapScroll = { offset: number; toEnd: boolean }

/// After a measurement: a view waiting for today's end goes there once the grid overflows; otherwise the offset
/// stays where the user left it, lowered when the area has grown past it.
export function settleScroll(scroll: HeatmapScroll, maxOffset: number): HeatmapScroll {
  if (scroll.toEnd && maxOffset > 0) return { offset: maxOffset, toEnd: false }
  return { offset: clamp(scroll.offset, 0, maxOffset), toEnd: scroll.toEnd }
}

/// Left edge of today's badge, from the heat map body's left: 4 px right of today's column, or, where the heat map
/// ends before the badge does (`room` px from the body's left), as far left of it; null while today's column is
/// scrolled out of the area.
export function todayBadgeX(
  todayColumn: number,
  geometry: { column: number; offset: number; areaWidth: number },
  badgeWidth: number,
  room: number,
): number | null {
  const { column, offset, areaWidth } = geometry
  const left = GUTTER + todayColumn * column - offset
  if (left < GUTTER || left + column > GUTTER + areaWidth) return null
  const right = left + column + 4
  return right + badgeWidth <= room ? right : left - 4 - badgeWidth
}

const MIN_THUMB = 20

/// The thumb of a scroll bar as long as the visible part of the grid: its length in proportion, and its start.
export function scrollThumb(visible: number, content: number, offset: number): { size: number; start: number } {
  const size = clamp((visible * visible) / content, Math.min(MIN_THUMB, visible), visible)
  const maxOffset = content - visible
  return { size, start: maxOffset > 0 ? ((visible - size) * offset) / maxOffset : 0 }
}

/// The offset after the thumb has been dragged `dx` px from where it was at `from`.
export function dragOffset(from: number, dx: number, visible: number, content: number): number {
  const { size } = scrollThumb(visible, content, from)
  const maxOffset = Math.max(0, content - visible)
  const travel = visible - size
  return travel > 0 ? clamp(from + (dx * maxOffset) / travel, 0, maxOffset) : from
}
