// Turning the window's text selection into page rectangles, and a click into the highlight under it.
import { pageBox, pagePoint } from "../../core/kit/pageSpace"
import { isCjkCharacter, joinCopiedPieces, selectedPieces } from "../pdf/copiedText"
import type { PdfRect } from "../pdf/pageText"
import { isPendingAnnotation, type PaperAnnotation } from "./annotationStore"

/// The part of a selection on one page: its lines as page rectangles, and its text.
export type SelectionPart = { pageNo: number; rects: PdfRect[]; text: string }

/// A selection offered for highlighting, one part per page it runs over (the first page's first). `x`, `y` and `top`
/// place its toolbar, in page pixels: where the drag ended (the right and bottom of the line there, and its top),
/// or, when that is out of view, the end of the last line in view.
export type TextSelection = SelectionPart & { parts: SelectionPart[]; x: number; y: number; top: number }

/// A clicked highlight: where its pop-up goes (page pixels), and the click's place on its page (page points), which
/// the pop-up keeps to as the pages move.
export type SelectedHighlight = { id: string; x: number; y: number; pageNo: number; xPt: number; yPt: number }

type Box = { left: number; top: number; right: number; bottom: number }

const overlaps = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom

/// Where a selection's toolbar goes: at the line where the drag ended while it shows in `area`, else at the last
/// of the selection's lines (in reading order) that shows, else where the drag ended after all.
export function toolbarAnchor(end: Box | null, lines: readonly Box[], area: Box | null): Box | null {
  if (end && (!area || overlaps(end, area))) return end
  const shown = area ? lines.filter((line) => overlaps(line, area)) : lines
  return shown.at(-1) ?? end ?? lines.at(-1) ?? null
}

/// The box of the line where the selection's focus is (where a drag ended), in page pixels; null when the focus is
/// not in text.
function focusLine(selection: Selection): Box | null {
  if (!selection.focusNode || selection.focusNode.nodeType !== Node.TEXT_NODE) return null
  const caret = document.createRange()
  caret.setStart(selection.focusNode, selection.focusOffset)
  const rect = [...caret.getClientRects()].filter((r) => r.height > 1).at(-1) ?? caret.getBoundingClientRect()
  if (rect.height <= 1) return null
  return pageBox(rect)
}

/// Client rectangles of one selection merged into lines, top first. Slivers and whole-block rectangles (taller
/// than half the page) are left out.
export function selectionLines(rects: Iterable<Box>, pageHeightPx: number): Box[] {
  const lines: Box[] = []
  for (const rect of rects) {
    const width = rect.right - rect.left
    const height = rect.bottom - rect.top
    if (width <= 1 || height <= 1 || height >= pageHeightPx / 2) continue
    const centre = (rect.top + rect.bottom) / 2
    const line = lines.find((l) => l.top <= centre && centre <= l.bottom)
    if (line) {
      line.left = Math.min(line.left, rect.left)
      line.top = Math.min(line.top, rect.top)
      line.right = Math.max(line.right, rect.right)
      line.bottom = Math.max(line.bottom, rect.bottom)
    } else lines.push({ left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom })
  }
  return lines.sort((a, b) => a.top - b.top)
}

const pageElementOf = (node: Node | null): HTMLElement | null => {
  const element = node instanceof Element ? node : (node?.parentElement ?? null)
  return element?.closest<HTMLElement>("[data-pdf-page]") ?? null
}

const plainText = (text: string) => text.replace(/\s+/g, " ").trim()

/// A highlight's quote of text whose lines stand on lines of their own: each white-space run one space, except a
/// line break between two CJK characters, which joins them as the text runs on, and one after a hyphen, which
/// joins the word it broke.
export function quoteText(text: string): string {
  return text
    .replace(/\s+/g, (run: string, at: number) => {
      if (!run.includes("\n")) return " "
      const before = Array.from(text.slice(Math.max(0, at - 2), at)).at(-1) ?? ""
      const after = String.fromCodePoint(text.codePointAt(at + run.length) ?? 32)
      if (before === "-" || before === "\u2010") return ""
      return isCjkCharacter(before) && isCjkCharacter(after) ? "" : " "
    })
    .trim()
}

/// The part of `range` inside `element`.
function rangeWithin(range: Range, element: Element): Range {
  const part = document.createRange()
  part.selectNodeContents(element)
  if (element.contains(range.startContainer)) part.setStart(range.startContainer, range.startOffset)
  if (element.contains(range.endContainer)) part.setEnd(range.endContainer, range.endOffset)
  return part
}

/// The window's selection as a highlight candidate, one part per page it covers, or null. `area` is the part of the
/// window the pages show in (page pixels).
export function captureTextSelection(scale: number, area: Box | null = null): TextSelection | null {
  const selection = window.getSelection()
  if (!selection || selection.isCollapsed || selection.rangeCount === 0) return null
  if (!plainText(selection.toString())) return null
  const range = selection.getRangeAt(0)
  const first = pageElementOf(range.startContainer)
  if (!first) return null
  const container = first.parentElement?.parentElement ?? first
  const pages = [...container.querySelectorAll<HTMLElement>("[data-pdf-page]")].filter((page) =>
    range.intersectsNode(page),
  )
  const parts: SelectionPart[] = []
  const allLines: Box[] = []
  for (const page of pages) {
    const pageNo = Number(page.dataset.pdfPage)
    if (!(pageNo > 0)) continue
    const within = rangeWithin(range, page)
    // The range's own text has no break between lines, which the text layer sets apart only by place.
    const text = quoteText(joinCopiedPieces(selectedPieces(within, [...page.querySelectorAll(".pdfreader-textlayer")])))
    // In page pixels, whatever space the engine measures in under the page's zoom.
    const box = pageBox(page.getBoundingClientRect())
    const inPage = (rect: Box) =>
      pageBox({ left: rect.left, top: rect.top, width: rect.right - rect.left, height: rect.bottom - rect.top })
    const lines = selectionLines(Array.from(within.getClientRects()).map(inPage), box.height)
    if (!text || lines.length === 0) continue
    parts.push({
      pageNo,
      text,
      rects: lines.map<PdfRect>((line) => ({
        l: (line.left - box.left) / scale,
        t: (line.top - box.top) / scale,
        r: (line.right - box.left) / scale,
        b: (line.bottom - box.top) / scale,
        coord_origin: "TOPLEFT",
      })),
    })
    allLines.push(...lines)
  }
  const anchor = toolbarAnchor(focusLine(selection), allLines, area)
  if (parts.length === 0 || !anchor) return null
  return { ...parts[0], parts, x: anchor.right, y: anchor.bottom, top: anchor.top }
}

/// The id of the last stored annotation with a rectangle containing the point (page points from the top left).
export function annotationAtPoint(
  annotations: readonly PaperAnnotation[],
  x: number,
  y: number,
  pageHeightPt: number,
): string | null {
  for (let i = annotations.length - 1; i >= 0; i--) {
    const annotation = annotations[i]
    if (isPendingAnnotation(annotation.annotation_id)) continue
    const hit = annotation.rects.some((rect) => {
      const fromBottom = rect.coord_origin === "BOTTOMLEFT"
      const top = fromBottom ? pageHeightPt - rect.b : rect.t
      const bottom = fromBottom ? pageHeightPt - rect.t : rect.b
      return rect.l <= x && x <= rect.r && top <= y && y <= bottom
    })
    if (hit) return annotation.annotation_id
  }
  return null
}

/// The highlight under a click in the reading area, with the click's place in page pixels, or null.
export function annotationAtEvent(
  event: { target: EventTarget | null; clientX: number; clientY: number },
  byPage: ReadonlyMap<number, readonly PaperAnnotation[]>,
  scale: number,
): SelectedHighlight | null {
  const page = pageElementOf(event.target instanceof Node ? event.target : null)
  if (!page) return null
  const annotations = byPage.get(Number(page.dataset.pdfPage))
  if (!annotations?.length) return null
  const box = pageBox(page.getBoundingClientRect())
  const point = pagePoint(event)
  const x = (point.x - box.left) / scale
  const y = (point.y - box.top) / scale
  const id = annotationAtPoint(annotations, x, y, box.height / scale)
  return id ? { id, ...point, pageNo: Number(page.dataset.pdfPage), xPt: x, yPt: y } : null
}

/// `selected` placed where its click's point on the page is now, inside `scroller`'s pages at `scale`; null once
/// that point is out of the reading `area` or its page is gone.
export function followHighlight(
  selected: SelectedHighlight,
  scroller: Element,
  scale: number,
  area: Box,
): SelectedHighlight | null {
  const page = scroller.querySelector<HTMLElement>(`[data-pdf-page="${selected.pageNo}"]`)
  if (!page) return null
  const box = pageBox(page.getBoundingClientRect())
  const x = box.left + selected.xPt * scale
  const y = box.top + selected.yPt * scale
  if (x < area.left || x > area.right || y < area.top || y > area.bottom) return null
  return x === selected.x && y === selected.y ? selected : { ...selected, x, y }
}
