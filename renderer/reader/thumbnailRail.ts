// The thumbnail rail's sizes.
export const THUMB_RAIL_DEFAULT_PX = 132
export const THUMB_RAIL_MIN_PX = 96
export const THUMB_RAIL_MAX_PX = 320
export const THUMB_RENDER_DELAY_MS = 90
export const THUMB_OBSERVER_MARGIN = "300px 0px"

/// 4 pixels of padding on each side of the list plus 10 for the ring around the current page.
export const thumbnailWidth = (railWidth: number) => Math.max(48, railWidth - 18)

export const resizedRailWidth = (startWidth: number, startX: number, x: number) =>
  Math.min(THUMB_RAIL_MAX_PX, Math.max(THUMB_RAIL_MIN_PX, startWidth + (x - startX)))
