// The heat map's geometry: column widths from the measured cell area, the sideways offset of a grid wider than its
// area, today's badge and the scroll bar's thumb. Numbers only; the component measures and draws.

export const GUTTER = 28
const MONTH_CELL = 30
export const LABEL_ROW = 16
/// Daily columns no narrower than this keep a 3 px gap between squares and the weekday labels apart; a narrower
/// area scrolls instead.
const MIN_COLUMN = 9
const MAX_COLUMN = 18
/// The weeks drawn after today's, whose columns the today badge covers first.
const WEEKS_AHEAD = 2
const BADGE_GAP = 4

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value))

export type HeatmapGeometry = {
  column: number
  square: number
  /// The cells' width.
  gridWidth: number
  /// The cells and, after them, the room today's badge needs: what scrolls.
  contentWidth: number
  /// How far the grid can move sideways: 0 unless it is wider than its area by more than 1 px.
  maxOffset: number
}

/// Daily columns are floor(W / 53) px, between 9 and 18 (18 while W is unknown), with squares 3 px smaller; months
/// are 30 px with 18 px squares. `badgeTail`: how far today's badge reaches past today's column beyond what the heat
/// map leaves after its area; the columns narrow, or the grid's end pads, so that the badge fits right of today.
export function heatmapGeometry(
  unit: "day" | "month",
  columns: number,
  areaWidth: number | null,
  badgeTail = 0,
): HeatmapGeometry {
  if (unit === "month") {
    const gridWidth = columns * MONTH_CELL
    const overflow = areaWidth === null ? 0 : gridWidth - areaWidth
    return {
      column: MONTH_CELL,
      square: 18,
      gridWidth,
      contentWidth: gridWidth,
      maxOffset: overflow > 1 ? overflow : 0,
    }
  }
  const tail = Math.max(0, badgeTail)
  const fits =
    areaWidth === null ? MAX_COLUMN : Math.min(areaWidth / columns, (areaWidth - tail) / (columns - WEEKS_AHEAD))
  const column = clamp(Math.floor(fits), MIN_COLUMN, MAX_COLUMN)
  const gridWidth = columns * column
  const contentWidth = Math.max(gridWidth, (columns - WEEKS_AHEAD) * column + tail)
  const overflow = areaWidth === null ? 0 : contentWidth - areaWidth
  return { column, square: column - 3, gridWidth, contentWidth, maxOffset: overflow > 1 ? overflow : 0 }
}

/// How far today's badge reaches past today's column (its gap and width) beyond `after`, the room the heat map
/// leaves right of its cell area; nothing while the badge is not measured.
export const badgeTail = (badgeWidth: number, after: number) => (badgeWidth > 0 ? BADGE_GAP + badgeWidth - after : 0)

/// The offset, and whether the view keeps to today's end: set on entering the daily range and whenever the user
/// scrolls all the way there, cleared when they scroll back.
export type HeatmapScroll = { offset: number; toEnd: boolean }

/// After a measurement: a view keeping to today's end goes there once the grid overflows, and stays there as the
/// area narrows; otherwise the offset stays where the user left it, lowered when the area has grown past it.
export function settleScroll(scroll: HeatmapScroll, maxOffset: number): HeatmapScroll {
  if (scroll.toEnd && maxOffset > 0) return { offset: maxOffset, toEnd: true }
  return { offset: clamp(scroll.offset, 0, maxOffset), toEnd: scroll.toEnd }
}

/// Where the user moved the view to, kept within the grid; at its end the view keeps to it.
export function scrolledTo(to: number, maxOffset: number): HeatmapScroll {
  const offset = clamp(to, 0, maxOffset)
  return { offset, toEnd: maxOffset > 0 && offset >= maxOffset }
}

/// Left edge of today's badge, from the heat map body's left: 4 px right of today's column. Null while today's
/// column is scrolled out of the area, or so near its right end that the badge would run past the heat map
/// (`room` px from the body's left).
export function todayBadgeX(
  todayColumn: number,
  geometry: { column: number; offset: number; areaWidth: number },
  badgeWidth: number,
  room: number,
): number | null {
  const { column, offset, areaWidth } = geometry
  const left = GUTTER + todayColumn * column - offset
  if (left < GUTTER || left + column > GUTTER + areaWidth) return null
  const x = left + column + BADGE_GAP
  return x + badgeWidth <= room + 0.5 ? x : null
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
