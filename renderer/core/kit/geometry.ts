// Pure placement rules for tooltips, point popovers and resizable side panels.

export type Box = { left: number; top: number; right: number; bottom: number; width: number; height: number }
export type Size = { width: number; height: number }
export type TooltipSide = "top" | "bottom" | "left" | "right"

const TOOLTIP_GAP = 4
const WINDOW_MARGIN = 8

const OPPOSITE: Record<TooltipSide, TooltipSide> = { top: "bottom", bottom: "top", left: "right", right: "left" }

function overflows(side: TooltipSide, box: Box, tip: Size, view: Size): boolean {
  switch (side) {
    case "top":
      return box.top - TOOLTIP_GAP - tip.height < 0
    case "bottom":
      return box.bottom + TOOLTIP_GAP + tip.height > view.height
    case "left":
      return box.left - TOOLTIP_GAP - tip.width < 0
    case "right":
      return box.right + TOOLTIP_GAP + tip.width > view.width
  }
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high))

/// Flips to the opposite side when the preferred one would leave the window, then keeps 8 px inside it.
export function tooltipPosition(box: Box, tip: Size, preferred: TooltipSide, view: Size) {
  const side = overflows(preferred, box, tip, view) ? OPPOSITE[preferred] : preferred
  let left: number
  let top: number
  switch (side) {
    case "top":
    case "bottom":
      left = box.left + box.width / 2 - tip.width / 2
      top = side === "top" ? box.top - TOOLTIP_GAP - tip.height : box.bottom + TOOLTIP_GAP
      break
    case "left":
    case "right":
      top = box.top + box.height / 2 - tip.height / 2
      left = side === "left" ? box.left - TOOLTIP_GAP - tip.width : box.right + TOOLTIP_GAP
      break
  }
  return {
    side,
    left: clamp(left, WINDOW_MARGIN, view.width - tip.width - WINDOW_MARGIN),
    top: clamp(top, WINDOW_MARGIN, view.height - tip.height - WINDOW_MARGIN),
  }
}

export type PopoverPlacement = "below" | "above"

/// A popover opened at a point (a context menu): fixed, pulled left and up to stay in the window.
export function popoverAtPoint(
  point: { x: number; y: number },
  placement: PopoverPlacement,
  width: number,
  estHeight: number,
  view: Size,
): { left: number; top?: number; bottom?: number } {
  const left = Math.min(point.x, view.width - width - WINDOW_MARGIN)
  if (placement === "above") return { left, bottom: Math.max(WINDOW_MARGIN, view.height - point.y + 4) }
  return { left, top: Math.min(point.y, view.height - estHeight - WINDOW_MARGIN) }
}

export type PanelSide = "left" | "right"
export type PanelLimits = { min: number; max: number; reserve: number }

/// The widest a side panel may grow while the centre keeps its reserve; no parent width means max.
export function largestPanelWidth(parentWidth: number, otherPanelsWidth: number, limits: PanelLimits): number {
  if (!parentWidth) return limits.max
  return clamp(parentWidth - otherPanelsWidth - limits.reserve, limits.min, limits.max)
}

/// A left panel grows as the pointer moves right; a right panel as it moves left.
export function draggedPanelWidth(
  side: PanelSide,
  start: { x: number; width: number },
  x: number,
  min: number,
  largest: number,
): number {
  const delta = x - start.x
  return clamp(side === "left" ? start.width + delta : start.width - delta, min, largest)
}
