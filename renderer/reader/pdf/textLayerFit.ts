// pdf.js stretches each span of its text layer to the printed width once, measured at the scale the layer was
// built at, and keeps that stretch when the layer is zoomed. Text does not widen in proportion to its font size
// (glyph advances are hinted and rounded per size), so at any other scale the spans end short of or past the
// printed words, and selections and highlights with them. This measures the spans again at the new scale, the way
// pdf.js measures them when it builds the layer.
//
// The spans are also set in a font several times larger than shown and scaled down, the more the smaller the page:
// WebKit gives a line the whole pixels of its font size (a 5.8 px line is 5 px tall) and hints the advances of a
// font a few pixels high to whole pixels, so on a small page the spans fell short of their lines and their words
// strayed from the printed ones.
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

/// How many times larger than shown the spans of a layer at `scale` are set (pdf.js's `--min-font-size`).
export const textLayerMagnification = (scale: number) => Math.max(1, Math.ceil(4 / scale))

/// Sets a layer's spans in the font size for `scale`.
export function magnifyTextLayer(container: HTMLElement, scale: number) {
  container.style.setProperty("--min-font-size", String(textLayerMagnification(scale)))
}

/// Stretches each span that pdf.js stretched to its printed width at `scale`, measured in the font size they are
/// set in.
export function fitTextLayerSpans(spans: readonly HTMLElement[], printedWidths: readonly number[], scale: number) {
  const magnification = textLayerMagnification(scale)
  const fits: [HTMLElement, string][] = []
  spans.forEach((span, i) => {
    const printed = printedWidths[i]
    if (!printed || span.style.getPropertyValue("--scale-x") === "") return // Single glyphs are left unstretched.
    const fontSize = parseFloat(span.style.getPropertyValue("--font-height"))
    if (!(fontSize > 0) || !span.textContent) return
    const size = fontSize * scale * magnification
    const width = measure(span.textContent, `${size}px ${span.style.fontFamily}`)
    if (width > 0) fits.push([span, String((printed * size) / (width * fontSize))])
  })
  for (const [span, scaleX] of fits) span.style.setProperty("--scale-x", scaleX)
}
