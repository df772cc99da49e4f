// Selecting a page's text by dragging over its text layer. A drag that starts on a word is the browser's own: the
// layer's end marker is stretched over the page so that the selection does not jump, and when the pointer is over
// empty space the selection ends at the nearest text of the column where it started. A drag that starts in the
// layer's empty space (beside a line, between lines) would start at the layer's own start, the page's first text;
// that one is carried out here instead, from the nearest text to wherever the pointer goes.
import { pageBox, pagePoint } from "../../core/kit/pageSpace"
import { columnSelectionEnd } from "./columnSelection"
import { caretOffset, nearestBox, wordStartOffset } from "./selectionStart"

type Point = { x: number; y: number }
type TextPoint = { node: Node; offset: number }

const elementOf = (node: Node | null) => (node instanceof Element ? node : (node?.parentElement ?? null))

const textSpans = (layer: Element) =>
  [...layer.querySelectorAll<HTMLElement>("span:not(.markedContent)")].filter((span) => span.firstChild)

const isEmptySpace = (layer: Element, target: EventTarget | null) =>
  target === layer ||
  (target instanceof Element && target.parentElement === layer && target.classList.contains("endOfContent"))

const inLayerText = (node: Node | null) =>
  node?.nodeType === Node.TEXT_NODE && Boolean(node.parentElement?.closest(".pdfreader-textlayer"))

/// How far the pointer goes before a press becomes a drag.
const DRAG_START_PX = 3
/// Near the reading area's top or bottom edge a drag scrolls it, faster the further out the pointer is.
const AUTOSCROLL_EDGE_PX = 24
const AUTOSCROLL_MAX_PX = 40

/// The selection's end at the nearest text of the column where it started, the pointer being over `layer`'s empty
/// space (page pixels).
function keepSelectionInColumn(layer: HTMLElement, x: number, y: number) {
  const selection = window.getSelection()
  const anchor = elementOf(selection?.anchorNode ?? null)
  if (!selection || !anchor || anchor === layer || !layer.contains(anchor)) return
  const spans = textSpans(layer)
  const end = columnSelectionEnd(
    pageBox(anchor.getBoundingClientRect()),
    spans.map((span) => pageBox(span.getBoundingClientRect())),
    x,
    y,
  )
  if (!end) return
  const text = spans[end.index].firstChild as Node
  const offset = end.after ? (text.textContent?.length ?? 0) : 0
  if (selection.focusNode !== text || selection.focusOffset !== offset) selection.extend(text, offset)
}

/// The place in `layer`'s text nearest to a point (page pixels): the nearest span, and in it the nearest gap between
/// characters.
function nearestTextPoint(layer: Element, x: number, y: number): TextPoint | null {
  const spans = textSpans(layer)
  const boxes = spans.map((span) => pageBox(span.getBoundingClientRect()))
  const index = nearestBox(boxes, x, y)
  if (index === null) return null
  const node = spans[index].firstChild as Text
  const range = document.createRange()
  const chars = Array.from({ length: node.length }, (_, i) => {
    range.setStart(node, i)
    range.setEnd(node, i + 1)
    return pageBox(range.getBoundingClientRect())
  })
  const box = boxes[index]
  return { node, offset: caretOffset(chars, x, y, box.right - box.left >= box.bottom - box.top) }
}

/// Called on a pointer press on `layer`, the text layer of a page inside the scrolling `area`.
export function startTextLayerDrag(layer: HTMLElement, area: HTMLElement | null, event: PointerEvent) {
  layer.classList.add("selecting")
  const down = pagePoint(event)
  const start =
    event.button === 0 && !event.shiftKey && isEmptySpace(layer, event.target)
      ? nearestTextPoint(layer, down.x, down.y)
      : null
  if (start) takeOverDrag(layer, area, start, down)
  else followBrowserDrag(layer, event.button === 0 && !event.shiftKey ? down : null)
}

/// Where a drag from a press at `down` starts (`to`) instead of the caret the browser put down for it (`from`):
/// before the word whose first letter was pressed; null when it starts where the browser put it.
function wordStart(down: Point): { from: TextPoint; to: TextPoint } | null {
  const selection = window.getSelection()
  const node = selection?.anchorNode
  if (!selection?.isCollapsed || !node || !inLayerText(node) || selection.anchorOffset < 1) return null
  const offset = selection.anchorOffset
  const range = document.createRange()
  range.setStart(node, offset - 1)
  range.setEnd(node, offset)
  const start = wordStartOffset(node.textContent ?? "", offset, pageBox(range.getBoundingClientRect()), down.x, down.y)
  return start === offset ? null : { from: { node, offset }, to: { node, offset: start } }
}

/// A drag the browser carries out, from a press at `down` (null: one that does not start a selection).
function followBrowserDrag(layer: HTMLElement, down: Point | null) {
  // The pointer while it is over the layer's empty space, else null.
  let empty: Point | null = null
  let moved = false
  let start: ReturnType<typeof wordStart> = null
  const move = (event: PointerEvent) => {
    // Before the first move extends it, the selection is the browser's caret.
    if (!moved && down) start = wordStart(down)
    moved = true
    empty = isEmptySpace(layer, event.target) ? pagePoint(event) : null
  }
  const change = () => {
    if (empty) keepSelectionInColumn(layer, empty.x, empty.y)
    // The browser extends from its own caret until the start is moved (a drag forward only).
    const selection = window.getSelection()
    if (!start || !selection || selection.isCollapsed || selection.rangeCount === 0) return
    const range = selection.getRangeAt(0)
    const fromStart = range.startContainer === start.from.node && range.startOffset === start.from.offset
    if (fromStart && selection.anchorNode === start.from.node && selection.anchorOffset === start.from.offset)
      selection.setBaseAndExtent(start.to.node, start.to.offset, selection.focusNode!, selection.focusOffset)
  }
  const up = () => {
    // The browser has moved the selection for the last move, but may tell so only after the release: ended here,
    // before anyone reads the selection.
    change()
    layer.classList.remove("selecting")
    window.removeEventListener("pointermove", move)
    window.removeEventListener("pointerup", up, { capture: true })
    document.removeEventListener("selectionchange", change)
  }
  window.addEventListener("pointermove", move)
  window.addEventListener("pointerup", up, { capture: true })
  document.addEventListener("selectionchange", change)
}

function takeOverDrag(layer: HTMLElement, area: HTMLElement | null, start: TextPoint, down: Point) {
  // The browser would start the selection at the layer's start; it starts nowhere, and the keys stay with the pages.
  const keepBrowserOut = (event: MouseEvent) => event.preventDefault()
  window.addEventListener("mousedown", keepBrowserOut, { capture: true, once: true })
  area?.focus({ preventScroll: true })
  window.getSelection()?.collapse(start.node, start.offset)

  let dragged = false
  let last: { client: Point; point: Point } | null = null
  let frame = 0

  const extendTo = (client: Point, point: Point) => {
    const selection = window.getSelection()
    if (!selection || selection.rangeCount === 0) return
    const target = document.elementFromPoint(client.x, client.y)
    const over = target?.closest(".pdfreader-textlayer")
    const caret = target?.tagName === "SPAN" ? document.caretRangeFromPoint(client.x, client.y) : null
    if (caret && inLayerText(caret.startContainer)) selection.extend(caret.startContainer, caret.startOffset)
    else if (over === layer) keepSelectionInColumn(layer, point.x, point.y)
    else if (over) {
      const end = nearestTextPoint(over, point.x, point.y)
      if (end) selection.extend(end.node, end.offset)
    }
  }

  // Scrolls while the pointer is held past the area's top or bottom edge, the selection following.
  const scrollAtEdge = () => {
    frame = 0
    if (!area || !last) return
    const box = pageBox(area.getBoundingClientRect())
    const past =
      last.point.y < box.top + AUTOSCROLL_EDGE_PX
        ? last.point.y - (box.top + AUTOSCROLL_EDGE_PX)
        : last.point.y > box.bottom - AUTOSCROLL_EDGE_PX
          ? last.point.y - (box.bottom - AUTOSCROLL_EDGE_PX)
          : 0
    if (past === 0) return
    const before = area.scrollTop
    area.scrollTop += Math.sign(past) * Math.min(AUTOSCROLL_MAX_PX, Math.max(4, Math.abs(past) / 2))
    if (area.scrollTop === before) return
    extendTo(last.client, last.point)
    frame = requestAnimationFrame(scrollAtEdge)
  }

  const move = (event: PointerEvent) => {
    const point = pagePoint(event)
    dragged ||= Math.hypot(point.x - down.x, point.y - down.y) > DRAG_START_PX
    if (!dragged) return
    last = { client: { x: event.clientX, y: event.clientY }, point }
    extendTo(last.client, point)
    if (!frame) frame = requestAnimationFrame(scrollAtEdge)
  }
  const up = () => {
    layer.classList.remove("selecting")
    cancelAnimationFrame(frame)
    window.removeEventListener("mousedown", keepBrowserOut, { capture: true })
    window.removeEventListener("pointermove", move)
    window.removeEventListener("pointerup", up)
  }
  window.addEventListener("pointermove", move)
  window.addEventListener("pointerup", up)
}
