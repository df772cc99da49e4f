// What the assistant is doing in this file, drawn into the editor: the hunks of an edit in progress with an
// "Editing" marker after the last one, and the lines it is reading.
import {
  StateEffect,
  StateField,
  type EditorState,
  type Extension,
  type Range,
  type StateEffectType,
} from "@codemirror/state"
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view"

export type AgentEditState = {
  relPath: string
  phase: string
  message: string
  hunks?: { from: number; to: number; previewText?: string }[]
  from?: number
  to?: number
  previewText?: string
  agentId?: string
  /** The label of the assistant's cursor. */
  label?: string
}

export type FocusLines = { fromLine?: number; toLine?: number }

const MAX_FOCUS_LINES = 80

/// The ranges of an edit, clamped to the document: the hunks, else one range from `from` to `to`. An empty one is
/// where an insertion goes.
function agentEditRanges(edit: AgentEditState, length: number): { from: number; to: number }[] {
  const raw =
    edit.hunks && edit.hunks.length > 0
      ? edit.hunks
      : edit.from !== undefined || edit.to !== undefined
        ? [{ from: edit.from ?? edit.to!, to: edit.to ?? edit.from! }]
        : []
  const clamp = (offset: number) => Math.min(Math.max(0, offset), length)
  return raw.map((r) => ({ from: clamp(r.from), to: clamp(r.to) }))
}

/// The non-empty ranges to mark, clamped to the document.
export function agentEditMarkRanges(edit: AgentEditState, length: number): { from: number; to: number }[] {
  return agentEditRanges(edit, length).filter((r) => r.to > r.from)
}

/// Where the "Editing" marker stands: the end of the last range, an insertion's place too; null without a range.
export function agentEditMarkerAt(edit: AgentEditState, length: number): number | null {
  return agentEditRanges(edit, length).at(-1)?.to ?? null
}

/// The lines to tint, clamped to the document and to 80 lines; null when no line is given.
export function focusLineRange(focus: FocusLines, lines: number): { from: number; to: number } | null {
  const first = focus.fromLine ?? focus.toLine
  if (first === undefined) return null
  const clamp = (line: number) => Math.min(Math.max(1, line), lines)
  const from = clamp(first)
  const to = Math.max(from, clamp(focus.toLine ?? first))
  return { from, to: Math.min(to, from + MAX_FOCUS_LINES - 1) }
}

class PresenceMarker extends WidgetType {
  /** `beside`: on the first line, where a label above it would be cut off by the top of the editor. */
  constructor(
    readonly phase: string,
    readonly beside: boolean,
  ) {
    super()
  }
  override eq(other: PresenceMarker) {
    return other.phase === this.phase && other.beside === this.beside
  }
  override toDOM() {
    const marker = document.createElement("span")
    marker.className = `wq-agent-edit-presence wq-agent-edit-presence-${this.phase}`
    if (this.beside) marker.classList.add("wq-agent-edit-presence--beside")
    marker.setAttribute("aria-hidden", "true")
    const label = document.createElement("span")
    label.className = "wq-agent-edit-presence-label"
    label.textContent = this.phase === "failed" ? "Failed" : "Editing"
    marker.appendChild(label)
    return marker
  }
}

export const setAgentEdit = StateEffect.define<AgentEditState | null>()
export const setAgentFocus = StateEffect.define<FocusLines | null>()

function editDecorations(state: EditorState, edit: AgentEditState | null): DecorationSet {
  if (!edit) return Decoration.none
  const ranges = agentEditMarkRanges(edit, state.doc.length)
  const marks: Range<Decoration>[] = ranges.map((r) =>
    Decoration.mark({ class: `wq-agent-edit-highlight wq-agent-edit-highlight-${edit.phase}` }).range(r.from, r.to),
  )
  const at = agentEditMarkerAt(edit, state.doc.length)
  if (at !== null && edit.phase !== "success")
    marks.push(
      Decoration.widget({ widget: new PresenceMarker(edit.phase, state.doc.lineAt(at).number === 1), side: 1 }).range(at),
    )
  return Decoration.set(marks, true)
}

function focusDecorations(state: EditorState, focus: FocusLines | null): DecorationSet {
  const range = focus && focusLineRange(focus, state.doc.lines)
  if (!range) return Decoration.none
  const line = Decoration.line({ class: "wq-agent-focus-line" })
  const marks: Range<Decoration>[] = []
  for (let n = range.from; n <= range.to; n++) marks.push(line.range(state.doc.line(n).from))
  return Decoration.set(marks)
}

function markField<T>(
  effect: StateEffectType<T | null>,
  build: (state: EditorState, value: T | null) => DecorationSet,
) {
  return StateField.define<DecorationSet>({
    create: () => Decoration.none,
    update(marks, tr) {
      for (const e of tr.effects) if (e.is(effect)) return build(tr.state, e.value)
      return marks.map(tr.changes)
    },
    provide: (field) => EditorView.decorations.from(field),
  })
}

export const agentMarks: Extension = [
  markField(setAgentEdit, editDecorations),
  markField(setAgentFocus, focusDecorations),
]
