// An editor's text following its value: a load, another program's change, the disk's text chosen over unsaved
// edits. The undo history is mapped through each change, so Ctrl+Z takes back the writer's own steps in their
// places; a change on a line one of those steps made or took text from leaves nothing true to take back there, and
// the history starts over instead (after "Load disk version" an undone deletion put its word in a second time).
import { history } from "@codemirror/commands"
import { Annotation, Compartment, StateEffect, StateField, Transaction, type Extension } from "@codemirror/state"
import type { EditorView } from "@codemirror/view"
import { followingChanges } from "./editorOps"

/// Marks a transaction that brings the editor in line with its value: not the user's edit.
export const fromValue = Annotation.define<boolean>()
/// A transaction's annotations that bring the editor in line with its value. No step of the undo history: Ctrl+Z
/// takes back the user's own edits, never a text another program wrote (which the next save would then remove).
export const followingValue = [fromValue.of(true), Transaction.addToHistory.of(false)]

type Stretch = { from: number; to: number }

const historyCompartment = new Compartment()
const forgetSteps = StateEffect.define<null>()

/// Where the steps of the undo history changed the text, as the text is now: a deletion is an empty stretch.
const stepStretches = StateField.define<readonly Stretch[]>({
  create: () => [],
  update(stretches, tr) {
    if (tr.effects.some((effect) => effect.is(forgetSteps))) return []
    if (!tr.docChanged) return stretches
    const next = stretches.map(({ from, to }) => ({ from: tr.changes.mapPos(from, -1), to: tr.changes.mapPos(to, 1) }))
    if (tr.annotation(Transaction.addToHistory) !== false)
      tr.changes.iterChangedRanges((_fromA, _toA, from, to) => next.push({ from, to }))
    return joined(next)
  },
})

function joined(stretches: Stretch[]): Stretch[] {
  const sorted = stretches.sort((a, b) => a.from - b.from)
  const out: Stretch[] = []
  for (const stretch of sorted) {
    const last = out[out.length - 1]
    if (last && stretch.from <= last.to) last.to = Math.max(last.to, stretch.to)
    else out.push({ ...stretch })
  }
  return out
}

/// The undo history of an editor that follows its value.
export const followedHistory = (): Extension => [historyCompartment.of(history()), stepStretches]

/// Brings the editor's text to `text`. `kept` tells a change the history may be mapped through although it meets a
/// step (a stretch appended after the text that the editor's own undo sets aside).
export function followValue(view: EditorView, text: string, kept?: (change: Stretch) => boolean) {
  const changes = followingChanges(view.state.doc.toString(), text)
  if (changes.length === 0) return
  // By lines: where in a run of equal letters a change lands is the diff's choice, not the writer's.
  const { doc } = view.state
  const lines = ({ from, to }: Stretch) => [doc.lineAt(from).number, doc.lineAt(to).number]
  const steps = (view.state.field(stepStretches, false) ?? []).map(lines)
  const meets = changes.some((change) => {
    if (kept?.(change)) return false
    const [first, last] = lines(change)
    return steps.some(([from, to]) => first <= to && last >= from)
  })
  if (!meets) return view.dispatch({ changes, annotations: followingValue })
  view.dispatch({ effects: historyCompartment.reconfigure([]) })
  view.dispatch({
    changes,
    annotations: followingValue,
    effects: [historyCompartment.reconfigure(history()), forgetSteps.of(null)],
  })
}
