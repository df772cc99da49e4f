// The editor's handle operations as functions of its state, so they are checked without a browser.
import { diff } from "@codemirror/merge"
import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state"

export type ScrollAlign = "nearest" | "start" | "center" | "end"

/// A revealed line's top sits this far below the top edge of the text, so it does not touch the edge.
export const REVEAL_TOP_MARGIN = 12

/// How a reveal scrolls: a tall range (a long wrapped paragraph) is placed by its start, never by its end.
export const revealScroll = (align: ScrollAlign) => ({ y: align, yMargin: align === "start" ? REVEAL_TOP_MARGIN : 5 })

export type EditorViewContext = {
  cursor: { line: number; column: number }
  selection?: { fromLine: number; toLine: number; chars: number; text: string }
  visibleRange: { fromLine: number; toLine: number }
}

const SELECTION_LIMIT = 1200

/// The selection as the assistant is told it: Unix line ends, trimmed, and cut after 1200 characters.
export function selectionContextText(text: string): string {
  const plain = text.replace(/\r\n/g, "\n").trim()
  if (plain.length <= SELECTION_LIMIT) return plain
  return `${plain.slice(0, SELECTION_LIMIT)}... [truncated ${plain.length - SELECTION_LIMIT} chars]`
}

export function viewContextOf(state: EditorState, visible: { from: number; to: number }): EditorViewContext {
  const main = state.selection.main
  const head = state.doc.lineAt(main.head)
  const context: EditorViewContext = {
    cursor: { line: head.number, column: main.head - head.from + 1 },
    visibleRange: { fromLine: state.doc.lineAt(visible.from).number, toLine: state.doc.lineAt(visible.to).number },
  }
  if (!main.empty) {
    const selected = state.sliceDoc(main.from, main.to)
    // The lines named are those of the text told: a drag that ends at the start of the next line (or starts at the
    // end of the line above) takes only a line break there, and that line holds nothing of the selection.
    const blank = selected.trim() === ""
    const from = blank ? main.from : main.from + selected.length - selected.trimStart().length
    const to = blank ? main.to : main.to - (selected.length - selected.trimEnd().length)
    context.selection = {
      fromLine: state.doc.lineAt(from).number,
      toLine: state.doc.lineAt(to).number,
      chars: main.to - main.from,
      text: selectionContextText(selected),
    }
  }
  return context
}

export function insertAtCursorSpec(state: EditorState, text: string): TransactionSpec {
  const main = state.selection.main
  return {
    changes: { from: main.from, to: main.to, insert: text },
    selection: EditorSelection.cursor(main.from + text.length),
    scrollIntoView: true,
    userEvent: "input",
  }
}

/// The range `revealMatch` selects on a 1-based line, columns clamped to the line; null outside the document.
export function revealMatchRange(
  state: EditorState,
  line: number,
  column = 0,
  endColumn?: number,
): { anchor: number; head: number } | null {
  if (!Number.isInteger(line) || line < 1 || line > state.doc.lines) return null
  const { from, length } = state.doc.line(line)
  const clamp = (offset: number) => from + Math.min(Math.max(0, offset), length)
  const anchor = clamp(column)
  return { anchor, head: endColumn === undefined ? anchor : clamp(endColumn) }
}

/// The changes that turn `from` into `to`, each where the texts differ. An editor following a text another program
/// wrote keeps its undo history mapped through them: one change spanning two distant edits would take every undo
/// step between them along, and Ctrl+Z would put a word the user deleted there back inside the other program's text.
/// Past a few hundred changed letters the diff gives coarser changes rather than run for minutes on a file rewritten
/// whole.
export const followingChanges = (from: string, to: string) =>
  from === to
    ? []
    : diff(from, to, { scanLimit: 500 }).map((change) => ({
        from: change.fromA,
        to: change.toA,
        insert: to.slice(change.fromB, change.toB),
      }))

/// The one change that turns `from` into `to`: what lies between their common start and common end.
export function differingStretch(from: string, to: string): { from: number; to: number; insert: string } | null {
  if (from === to) return null
  let start = 0
  const shorter = Math.min(from.length, to.length)
  while (start < shorter && from.charCodeAt(start) === to.charCodeAt(start)) start++
  let end = 0
  while (end < shorter - start && from.charCodeAt(from.length - 1 - end) === to.charCodeAt(to.length - 1 - end)) end++
  return { from: start, to: from.length - end, insert: to.slice(start, to.length - end) }
}
