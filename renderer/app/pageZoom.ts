// Zooming from the View menu: the PDF the user is looking at, else the whole page in 10 % steps between 50 % and
// 200 %, kept across runs.
import { readText, writeText } from "../core/stores/storage"
import { zoomPdfViewerInFocus } from "../reader/pdf/pdfZoomTargets"

const ZOOM_KEY = "fenk.zoom"
export const ZOOM_MIN = 50
export const ZOOM_MAX = 200
export const ZOOM_STEP = 10

export type ZoomCommand = "zoom-in" | "zoom-out" | "zoom-reset"

/// Percent steps as whole numbers, so repeated steps never drift.
export function nextZoom(percent: number, command: ZoomCommand): number {
  switch (command) {
    case "zoom-in":
      return Math.min(ZOOM_MAX, Math.round(percent / ZOOM_STEP) * ZOOM_STEP + ZOOM_STEP)
    case "zoom-out":
      return Math.max(ZOOM_MIN, Math.round(percent / ZOOM_STEP) * ZOOM_STEP - ZOOM_STEP)
    case "zoom-reset":
      return 100
  }
}

export function storedZoom(): number {
  const value = Number(readText(ZOOM_KEY))
  return Number.isFinite(value) && value >= ZOOM_MIN && value <= ZOOM_MAX ? value : 100
}

export function applyZoom(percent: number, root: HTMLElement = document.documentElement): void {
  if (percent === 100) root.style.removeProperty("zoom")
  else root.style.setProperty("zoom", String(percent / 100))
}

/// A zoom command from the View menu or its keys: the PDF under the pointer or holding the focus, else the page.
export function zoomCommand(command: ZoomCommand): void {
  if (!zoomPdfViewerInFocus(command)) zoomPage(command)
}

export function zoomPage(command: ZoomCommand): void {
  const next = nextZoom(storedZoom(), command)
  writeText(ZOOM_KEY, String(next))
  applyZoom(next)
}
