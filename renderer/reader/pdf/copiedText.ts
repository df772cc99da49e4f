// What a copy from a page's text layer puts on the clipboard. Vertical text reaches the text layer either as spans
// turned for vertical writing or, when a document sets it in a horizontal font, as one character per span, each a
// line of its own; the browser's own text of the latter has one character per line. A vertical column's pieces are
// joined here as one line, and columns, like horizontal lines, go on lines of their own.
import { pageBox } from "../../core/kit/pageSpace"
import { withoutVerticalForms } from "./pageText"

type Box = { left: number; top: number; right: number; bottom: number }

/// A selected span: the part of its text in the selection, whether pdf.js turned it for vertical writing, its box.
export type CopiedPiece = { text: string; vertical: boolean; box: Box }

const overlap = (a0: number, a1: number, b0: number, b1: number) => Math.min(a1, b1) - Math.max(a0, b0)
const CJK_CHARACTER =
  /^[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}\u3000-\u303f\ufe10-\ufe19\ufe30-\ufe4f\uff00-\uffef]$/u

/// Whether one character is written in a CJK script or is CJK punctuation, which lines join without a space.
export const isCjkCharacter = (character: string) => CJK_CHARACTER.test(character)

/// A piece that can stand in a vertical column: turned for vertical writing, or one upright CJK character.
const columnPiece = (piece: CopiedPiece) => piece.vertical || CJK_CHARACTER.test(piece.text)

/// `next` stands below `previous` in one column.
function sameColumn(previous: CopiedPiece, next: CopiedPiece): boolean {
  if (!columnPiece(previous) || !columnPiece(next) || next.box.top < previous.box.top) return false
  const narrower = Math.min(previous.box.right - previous.box.left, next.box.right - next.box.left)
  return overlap(previous.box.left, previous.box.right, next.box.left, next.box.right) > narrower / 2
}

/// `next` goes on in the same horizontal line as `previous`.
function sameLine(previous: CopiedPiece, next: CopiedPiece): boolean {
  if (previous.vertical || next.vertical) return false
  const lower = Math.min(previous.box.bottom - previous.box.top, next.box.bottom - next.box.top)
  return overlap(previous.box.top, previous.box.bottom, next.box.top, next.box.bottom) > lower / 2
}

/// The pieces as text: a column's or a line's pieces one after the other, each column or line on a line of its own.
export function joinCopiedPieces(pieces: readonly CopiedPiece[]): string {
  let text = ""
  pieces.forEach((piece, i) => {
    const previous = pieces[i - 1]
    if (previous) text += sameColumn(previous, piece) || sameLine(previous, piece) ? "" : "\n"
    text += piece.text
  })
  return withoutVerticalForms(text)
}

/// Whether the pieces hold vertical text, whose copy the browser gets wrong.
export const holdsVerticalText = (pieces: readonly CopiedPiece[]) =>
  pieces.some((piece, i) => piece.vertical || (i > 0 && sameColumn(pieces[i - 1], piece)))

const isTurned = (span: HTMLElement) => /^(90|-270)deg$/.test(span.style.getPropertyValue("--rotate").trim())

/// The part of each text-layer span of `layers` that `range` covers, in document order, empty parts left out.
export function selectedPieces(range: Range, layers: readonly Element[]): CopiedPiece[] {
  const spans = layers.flatMap((layer) =>
    [...layer.querySelectorAll<HTMLElement>("span:not(.markedContent)")].filter(
      (span) => span.firstChild && range.intersectsNode(span),
    ),
  )
  return spans
    .map<CopiedPiece>((span) => {
      const node = span.firstChild as Node
      const whole = node.textContent ?? ""
      // A range may start or end at a span's edge rather than in its text.
      const start =
        node === range.startContainer ? range.startOffset : range.comparePoint(node, 0) < 0 ? whole.length : 0
      const end =
        node === range.endContainer ? range.endOffset : range.comparePoint(node, whole.length) > 0 ? 0 : whole.length
      return { text: whole.slice(start, end), vertical: isTurned(span), box: pageBox(span.getBoundingClientRect()) }
    })
    .filter((piece) => piece.text !== "")
}

/// The selection's text for the clipboard when it holds vertical text, else null (the browser's own text is right).
export function copiedVerticalText(selection: Selection | null): string | null {
  if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return null
  const range = selection.getRangeAt(0)
  const common = range.commonAncestorContainer
  const root = common instanceof Element ? common : common.parentElement
  if (!root) return null
  const inside = root.closest(".pdfreader-textlayer")
  const layers = inside ? [inside] : [...root.querySelectorAll(".pdfreader-textlayer")]
  const pieces = selectedPieces(range, layers)
  return holdsVerticalText(pieces) ? joinCopiedPieces(pieces) : null
}
