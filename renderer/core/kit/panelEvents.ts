// Window events that panels and the library answer to, and the side panels' size limits.

export const TOGGLE_LEFT_PANEL_EVENT = "wq:toggle-left-panel"
export const TOGGLE_RIGHT_PANEL_EVENT = "wq:toggle-right-panel"
export const LEFT_PANEL_COMBO = "mod+b"
export const RIGHT_PANEL_COMBO = "mod+alt+b"

export const OPEN_IMPORT_EVENT = "wq:open-import"
export const SELECT_PAPER_EVENT = "wq:select-paper"

export const SIDE_PANEL_WIDTHS = {
  left: { initial: 240, min: 200, max: 360 },
  right: { initial: 320, min: 260, max: 440 },
  reserve: 280,
} as const

export const RAIL_WIDTH = 40

export const dispatchWindowEvent = (name: string, detail?: unknown) =>
  window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }))
