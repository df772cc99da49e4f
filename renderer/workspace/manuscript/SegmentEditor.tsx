// One stretch of the continuous view: a borderless editor whose text follows its segment, reporting the
// user's changes in its own offsets, and handing the cursor on at its first and last lines.
import { defaultKeymap, historyKeymap, redo, redoDepth, undo, undoDepth } from "@codemirror/commands"
import { Annotation, EditorState, Prec, type StateCommand, type Transaction } from "@codemirror/state"
import { drawSelection, EditorView, keymap } from "@codemirror/view"
import { useLayoutEffect, useRef } from "react"
import { segmentTheme } from "../editor/editorTheme"
import { editorLanguage } from "../editor/latexLanguage"
import { followedHistory, followingValue, followValue, fromValue } from "../editor/followValue"
import { differingStretch } from "../editor/editorOps"
import type { TextChange } from "./assembleManuscript"
import { keysBeforeLeaving } from "../editor/keysBeforeLeaving"

/// Marks a step of the writer's whose text the file has already: in the undo history, not reported as a change.
export const writtenAlready = Annotation.define<boolean>()

type SegmentEditorProps = {
  text: string
  path: string
  /** The language follows the main file's name, as the whole manuscript is one language. */
  languagePath: string
  onChanges: (changes: TextChange[]) => void
  onEdge: (direction: "up" | "down") => boolean
  /** Enter with the caret at the end of the text: true when the view placed the new line itself. */
  onBreakAtEnd: () => boolean
  /** The lines the caret was on went to the stretch below (an include line above them was spliced): where in them. */
  onCaretCut: (offset: number) => void
  onView: (view: EditorView | null) => void
  onFocus: () => void
  onSave: () => void
}

export function SegmentEditor({
  text,
  path,
  languagePath,
  onChanges,
  onEdge,
  onBreakAtEnd,
  onCaretCut,
  onView,
  onFocus,
  onSave,
}: SegmentEditorProps) {
  const host = useRef<HTMLDivElement | null>(null)
  const viewRef = useRef<EditorView | null>(null)
  const latest = useRef({ onChanges, onEdge, onBreakAtEnd, onCaretCut, onSave })
  latest.current = { onChanges, onEdge, onBreakAtEnd, onCaretCut, onSave }
  // How much of the editor's end came from its segment growing (an include line taken out joins the next stretch
  // on), after every step of the writer's that touches it.
  const appended = useRef(0)

  // In the commit: the editor's lines take the plain text's place without a frame in between.
  useLayoutEffect(() => {
    const atEdge = (direction: "up" | "down") => (view: EditorView) => {
      const { head, empty } = view.state.selection.main
      const line = view.state.doc.lineAt(head).number
      const edge = direction === "up" ? line === 1 : line === view.state.doc.lines
      return empty && edge && latest.current.onEdge(direction)
    }
    // Undo and redo put text back where it was taken. The history puts it after any text the editor was given at
    // that place since (the next stretch, appended once an include line is taken out), so the line would come back
    // below that stretch: the stretch is set aside meanwhile, and put back after what they did.
    const fromHistory = (command: StateCommand, depth: (state: EditorState) => number) => (view: EditorView) => {
      if (depth(view.state) === 0) return false
      const length = view.state.doc.length
      const aside = view.state.sliceDoc(length - appended.current)
      if (aside) view.dispatch({ changes: { from: length - aside.length, to: length }, annotations: followingValue })
      const done = command(view)
      if (aside) view.dispatch({ changes: { from: view.state.doc.length, insert: aside }, annotations: followingValue })
      return done
    }
    const view = new EditorView({
      parent: host.current!,
      state: EditorState.create({
        doc: text,
        extensions: [
          followedHistory(),
          drawSelection(),
          // No automatic closing brace: "\input{" would become a complete include at once and be spliced
          // in while its name is still being typed.
          Prec.highest(
            keymap.of([
              { key: "ArrowUp", run: atEdge("up") },
              { key: "ArrowDown", run: atEdge("down") },
              {
                key: "Enter",
                run: (view) => {
                  const { head, empty } = view.state.selection.main
                  return empty && head === view.state.doc.length && latest.current.onBreakAtEnd()
                },
              },
              { key: "Mod-s", run: () => (latest.current.onSave(), true), preventDefault: true },
              { key: "Mod-z", run: fromHistory(undo, undoDepth), preventDefault: true },
              { key: "Mod-y", mac: "Mod-Shift-z", run: fromHistory(redo, redoDepth), preventDefault: true },
              { linux: "Ctrl-Shift-z", run: fromHistory(redo, redoDepth), preventDefault: true },
            ]),
          ),
          keymap.of([...defaultKeymap, ...historyKeymap]),
          editorLanguage(languagePath),
          segmentTheme,
          keysBeforeLeaving,
          EditorView.contentAttributes.of({ "aria-label": `Edit ${path}` }),
          EditorView.updateListener.of((update) => {
            for (const tr of update.transactions) {
              if (tr.docChanged) appended.current = appendedAfter(tr, appended.current)
              if (!tr.docChanged || tr.annotation(fromValue) || tr.annotation(writtenAlready)) continue
              const changes: TextChange[] = []
              tr.changes.iterChanges((from, to, _fromB, _toB, inserted) =>
                changes.push({ from, to, insert: inserted.toString() }),
              )
              latest.current.onChanges(changes)
            }
          }),
        ],
      }),
    })
    viewRef.current = view
    onView(view)
    return () => {
      onView(null)
      view.destroy()
      viewRef.current = null
    }
    // One editor per mounted segment; its text is brought in line below.
  }, [path, languagePath])

  // A new assembly replaces what the editor shows: nothing remembered from before can outlive it. In the
  // commit itself, so a keystroke arriving before a passive effect is never undone by an older text.
  useLayoutEffect(() => {
    const view = viewRef.current
    const shown = view?.state.doc.toString() ?? ""
    const change = view && differingStretch(shown, text)
    if (!view || !change) return
    // The text ends earlier now, before the caret: the lines below an include line typed here, once its file is
    // read, go below that file. The caret goes with them, or the keys that follow would land on the include line.
    const head = view.state.selection.main.head
    const cut = view.hasFocus && change.to === shown.length && change.insert === "" && head > change.from
    // The stretch appended at the end, coming or going, is set aside by undo: the steps before it stay true.
    const end = shown.length
    followValue(view, text, (stretch) => stretch.to === end && stretch.from >= end - appended.current)
    if (cut) latest.current.onCaretCut(head - change.from - (shown.startsWith("\r\n", change.from) ? 2 : 1))
  }, [text])

  return <div ref={host} className="wq-concat-segment" onFocus={onFocus} />
}

/// The length of the stretch appended at the editor's end after `tr`: text the segment brought in at the very end
/// adds to it, anything that reaches into it ends it.
function appendedAfter(tr: Transaction, appended: number): number {
  const length = tr.startState.doc.length
  let next = appended
  tr.changes.iterChanges((from, to, _fromB, _toB, inserted) => {
    if (tr.annotation(fromValue) && from === length && to === length) next += inserted.length
    else if (to > length - appended) next = 0
  })
  return next
}
