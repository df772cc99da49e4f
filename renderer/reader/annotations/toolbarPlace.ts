// Where the selection toolbar floats: under the line where the drag ended, or above it when there is no room
// below, always inside the reading area and the window (page pixels).

export type Area = { left: number; top: number; right: number; bottom: number }

const GAP = 6

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)))

export function toolbarPlace(
  anchor: { x: number; y: number; top: number },
  size: { width: number; height: number },
  area: Area,
  view: { width: number; height: number },
): { left: number; top: number } {
  const right = Math.min(area.right, view.width)
  const bottom = Math.min(area.bottom, view.height)
  const top = Math.max(area.top, 0)
  const below = anchor.y + GAP
  const above = anchor.top - GAP - size.height
  const fits = (y: number) => y >= top && y + size.height <= bottom
  const y = fits(below) ? below : fits(above) ? above : clamp(below, top, bottom - size.height)
  return { left: clamp(anchor.x, Math.max(area.left, 0), right - size.width), top: y }
}
