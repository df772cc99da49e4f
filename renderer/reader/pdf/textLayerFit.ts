// pdf.js stretches each span of its text layer to the printed width once, measured at the scale the layer was
// built at, and keeps that stretch when the layer is zoomed. Text does not widen in proportion to its font size
// (glyph advances are hinted and rounded per size), so at any other scale the spans end short of or past the
// printed words, and selections and highlights with them. This measures the spans again at the new scale, the way
// pdf.js measures them when it builds the layer.
import type { PDFPageProxy } from "pdfjs-dist"

type TextContent = Awaited<ReturnType<PDFPageProxy["getTextContent"]>>

let measuring: CanvasRenderingContext2D | null = null

function measure(text: string, font: string): number {
  measuring ??= document.createElement("canvas").getContext("2d")
  if (!measuring) return 0
  if (measuring.font !== font) measuring.font = font
  return measuring.measureText(text).width
}

/// The printed widths (page units) of the spans pdf.js builds from `content`, in the order of its `textDivs`.
export function printedSpanWidths(content: TextContent): number[] {
  const widths: number[] = []
  for (const item of content.items) {
    if (!("str" in item)) continue // Marked-content markers make no span.
    widths.push(content.styles[item.fontName]?.vertical ? item.height : item.width)
  }
  return widths
}

/// Stretches each span that pdf.js stretched to its printed width at `scale`.
export function fitTextLayerSpans(spans: readonly HTMLElement[], printedWidths: readonly number[], scale: number) {
  const ratio = window.devicePixelRatio || 1
  const fits: [HTMLElement, string][] = []
  spans.forEach((span, i) => {
    const printed = printedWidths[i]
    if (!printed || span.style.getPropertyValue("--scale-x") === "") return // Single glyphs are left unstretched.
    const fontSize = parseFloat(span.style.getPropertyValue("--font-height"))
    if (!(fontSize > 0) || !span.textContent) return
    const size = fontSize * scale * ratio
    const width = measure(span.textContent, `${size}px ${span.style.fontFamily}`)
    if (width > 0) fits.push([span, String((printed * size) / (width * fontSize))])
  })
  for (const [span, scaleX] of fits) span.style.setProperty("--scale-x", scaleX)
}
