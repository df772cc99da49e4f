// Which PDF viewer the zoom commands act on: the one under the pointer or holding the focus. The View menu's
// accelerators take Ctrl+=, Ctrl+- and Ctrl+0 before the page sees them, so a viewer cannot listen for the keys
// itself: the app hands every zoom command here first, and zooms the interface when no viewer takes it.

export type PdfZoomCommand = "zoom-in" | "zoom-out" | "zoom-reset"

type PdfZoomTarget = {
  /** The viewer's scroll area. */
  element(): HTMLElement | null
  zoom(direction: number): void
  fitWidth(): void
}

const targets = new Set<PdfZoomTarget>()

export function registerPdfZoomTarget(target: PdfZoomTarget): () => void {
  targets.add(target)
  return () => void targets.delete(target)
}

/// Shown (a hidden tab's viewer is not), and hovered or holding the focus: in its pages, or in the controls beside
/// them (an element marked "data-pdf-controls", such as the reader's toolbar with its search box).
function hasZoomAttention(element: HTMLElement): boolean {
  if (element.getClientRects().length === 0) return false
  if (element.matches(":hover")) return true
  const focus = document.activeElement
  if (!focus || focus === document.body) return false
  if (element.contains(focus)) return true
  const controls = focus.closest("[data-pdf-controls]")
  return controls?.parentElement?.contains(element) ?? false
}

/// Carries the command out on the viewer that has the user's attention: in and out by one step, "Actual Size"
/// fits the page to the width. False when no viewer has it.
export function zoomPdfViewerInFocus(command: PdfZoomCommand): boolean {
  for (const target of targets) {
    const element = target.element()
    if (!element || !hasZoomAttention(element)) continue
    if (command === "zoom-reset") target.fitWidth()
    else target.zoom(command === "zoom-in" ? 1 : -1)
    return true
  }
  return false
}
