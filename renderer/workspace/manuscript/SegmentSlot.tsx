// One segment's place in the continuous view: its editor once it has one, else a space about as tall as the
// editor will be, so the column's length hardly moves when the editor comes.
import type { EditorView } from "@codemirror/view"
import { memo, useCallback } from "react"
import type { TextChange } from "./assembleManuscript"
import { SegmentEditor } from "./SegmentEditor"

type SegmentSlotProps = {
  segmentKey: string
  /** The segment's place in the current assembly. */
  index: number
  mounted: boolean
  text: string
  path: string
  languagePath: string
  onSlot: (key: string, element: HTMLDivElement | null) => void
  onView: (key: string, view: EditorView | null) => void
  /** Asks for the editor, focused: the user clicked where it is to come. */
  onMount: (key: string) => void
  onChanges: (index: number, changes: TextChange[]) => void
  onEdge: (index: number, direction: "up" | "down") => boolean
  onBreakAtEnd: (index: number) => boolean
  onCaretCut: (index: number, offset: number) => void
  onFocus: (key: string) => void
  onSave: () => void
}

// Rows a segment's text takes before its editor measures it: the column holds about this many characters of the
// monospaced text a row.
const COLUMNS = 90

/// The rows of `text` when wrapped at `COLUMNS` characters, an estimate of the height its editor will take.
export function estimatedRows(text: string): number {
  let rows = 0
  for (let start = 0; start <= text.length;) {
    const end = text.indexOf("\n", start)
    const length = (end < 0 ? text.length : end) - start
    rows += Math.max(1, Math.ceil(length / COLUMNS))
    if (end < 0) break
    start = end + 1
  }
  return rows
}

// The same props render nothing new: the workspace renders while the writer types, and the segments it leaves
// alone stay as they are.
export const SegmentSlot = memo(function SegmentSlot({
  segmentKey,
  index,
  mounted,
  text,
  path,
  languagePath,
  onSlot,
  onView,
  onMount,
  onChanges,
  onEdge,
  onBreakAtEnd,
  onCaretCut,
  onFocus,
  onSave,
}: SegmentSlotProps) {
  const slotRef = useCallback((element: HTMLDivElement | null) => onSlot(segmentKey, element), [onSlot, segmentKey])
  return (
    <div ref={slotRef} data-segment={segmentKey}>
      {mounted ? (
        <SegmentEditor
          text={text}
          path={path}
          languagePath={languagePath}
          onChanges={(changes) => onChanges(index, changes)}
          onEdge={(direction) => onEdge(index, direction)}
          onBreakAtEnd={() => onBreakAtEnd(index)}
          onCaretCut={(offset) => onCaretCut(index, offset)}
          onView={(view) => onView(segmentKey, view)}
          onFocus={() => onFocus(segmentKey)}
          onSave={onSave}
        />
      ) : (
        <div
          className="wq-concat-pending"
          style={{ height: `calc(${estimatedRows(text)} * 1.65em + 2px)` }}
          onMouseDown={(event) => {
            event.preventDefault()
            onMount(segmentKey)
          }}
        />
      )}
    </div>
  )
})
