// What a viewer shows and how its scale moves: the pure part of `usePdfViewer`.

export const PDF_ZOOM_STEP = 1.2
export const PDF_ZOOM_MIN = 0.4
export const PDF_ZOOM_MAX = 4
export const PDF_FIT_PADDING_PX = 32
export const PDF_WHEEL_ZOOM_RATE = 0.002
export const PDF_WHEEL_LINE_PX = 16
export const PDF_WHEEL_PAGE_PX = 400
export const PDF_WHEEL_SETTLE_MS = 90
export const PDF_SETTLE_TRANSITION_MS = 170
export const PDF_SETTLE_FALLBACK_MS = 220
export const PDF_IDLE_CLEANUP_MS = 30000

export type PdfSourceKind = "file" | "bytes"

export type PdfSource =
  | { kind: "file"; path: string; paperId: string | null; title: string }
  | {
      kind: "bytes"
      data: ArrayBuffer | Uint8Array | null | undefined
      title: string
      growing: boolean
      paperId?: string | null
      /** Glyphs drawn as outlines rather than through the page's web fonts: see `openPdfDocument`. */
      glyphOutlines?: boolean
    }

export type PdfViewerCapabilities = { annotations: boolean; workspace: boolean; streaming: boolean }

export function pdfViewerCapabilities(source: PdfSource): PdfViewerCapabilities {
  return {
    annotations: typeof source.paperId === "string" && source.paperId !== "",
    workspace: source.kind === "file",
    streaming: source.kind === "bytes" && source.growing,
  }
}

export const clampPdfZoom = (scale: number) => Math.min(PDF_ZOOM_MAX, Math.max(PDF_ZOOM_MIN, scale))

/// One zoom step: 1 zooms in, anything else out.
export const zoomedScale = (scale: number, direction: number) =>
  clampPdfZoom(direction === 1 ? scale * PDF_ZOOM_STEP : scale / PDF_ZOOM_STEP)

/// The scale at which the widest page fills the scroll area, or null when either is unknown or too small.
export function fitWidthScale(widestPagePt: number, clientWidthPx: number): number | null {
  const available = clientWidthPx - PDF_FIT_PADDING_PX
  if (!(widestPagePt > 0) || !(available > 0)) return null
  return clampPdfZoom(available / widestPagePt)
}

/// A wheel event's vertical delta in pixels (deltaMode 1 = lines, 2 = pages).
export function wheelDeltaPx(deltaY: number, deltaMode: number): number {
  if (deltaMode === 1) return deltaY * PDF_WHEEL_LINE_PX
  if (deltaMode === 2) return deltaY * PDF_WHEEL_PAGE_PX
  return deltaY
}

export const wheelZoomFactor = (deltaPx: number) => Math.exp(-deltaPx * PDF_WHEEL_ZOOM_RATE)

/// The page (1-based) that is showing: the one covering the most of the view between `top` and `bottom`, the first
/// of equals; null when none shows. Boxes are in page order, a missing one is skipped.
export function pageShowing(
  boxes: readonly ({ top: number; bottom: number } | null)[],
  top: number,
  bottom: number,
): number | null {
  let showing: number | null = null
  let most = 0
  boxes.forEach((box, i) => {
    if (!box) return
    const shown = Math.min(bottom, box.bottom) - Math.max(top, box.top)
    if (shown > most + 0.5) {
      showing = i + 1
      most = shown
    }
  })
  return showing
}

export const PDF_PASSWORD_PROTECTED = "the file is protected by a password"

/// What a failed load shows: an error's message, a host's error text as it is. pdf.js's own message for an
/// encrypted file ("No password given") does not say what is wrong.
export function loadErrorText(error: unknown): string {
  if (error instanceof Error && error.name === "PasswordException") return PDF_PASSWORD_PROTECTED
  return error instanceof Error ? error.message : String(error)
}

export const PDF_READING_UNAVAILABLE = "PDF reading is unavailable in this build."
