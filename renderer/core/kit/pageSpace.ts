// The page zooms through CSS `zoom` on <html>. Pointer positions and the window's size come in window pixels,
// while the lengths a fixed overlay is given are multiplied by the zoom; overlays therefore measure and place in
// the page's own (zoomed) CSS pixels, converted here and nowhere else.
import type { Box, Size } from "./geometry"

type Root = { style: { zoom?: string }; offsetWidth: number; getBoundingClientRect(): { width: number } }
type View = { innerWidth: number; innerHeight: number; document: { documentElement: Root } }

/// The root's zoom: 1.5 at 150 %; 1 when none is set.
export function rootZoom(view: View = window): number {
  const zoom = Number.parseFloat(view.document.documentElement.style.zoom ?? "")
  return Number.isFinite(zoom) && zoom > 0 ? zoom : 1
}

/// The window's size in page pixels.
export function pageViewport(view: View = window): Size {
  const zoom = rootZoom(view)
  return { width: view.innerWidth / zoom, height: view.innerHeight / zoom }
}

/// A pointer position (an event's clientX and clientY) in page pixels.
export function pagePoint(event: { clientX: number; clientY: number }, view: View = window) {
  const zoom = rootZoom(view)
  return { x: event.clientX / zoom, y: event.clientY / zoom }
}

/// A box from getBoundingClientRect in page pixels. Engines differ here: some give window pixels under CSS zoom,
/// others the page's own; the root's box against its layout width tells which.
export function pageBox(rect: Omit<Box, "right" | "bottom"> & Partial<Box>, view: View = window): Box {
  const zoom = rootZoom(view)
  const root = view.document.documentElement
  const ratio = root.offsetWidth > 0 ? root.getBoundingClientRect().width / root.offsetWidth : 1
  const scale = Math.abs(ratio - zoom) < Math.abs(ratio - 1) ? zoom : 1
  const left = rect.left / scale
  const top = rect.top / scale
  const width = rect.width / scale
  const height = rect.height / scale
  return { left, top, width, height, right: left + width, bottom: top + height }
}
