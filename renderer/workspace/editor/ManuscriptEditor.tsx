// The source editor of one workspace file. Its text follows `value` (a load, a disk reload, a conflict
// resolved) without reporting those as edits; what the user types goes out through `onChange`. In a live
// session it follows the file's shared text instead.
import { closeBrackets, closeBracketsKeymap } from "@codemirror/autocomplete"
import { defaultKeymap, historyKeymap } from "@codemirror/commands"
import { bracketMatching } from "@codemirror/language"
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search"
import { Compartment, EditorState, type Extension, type Transaction } from "@codemirror/state"
import {
  drawSelection,
  dropCursor,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
} from "@codemirror/view"
import { useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type Ref } from "react"
import { ySyncAnnotation } from "y-codemirror.next"
import { onWorkspaceAgentFocus } from "../../assistant/presenceEvents"
import { agentPresenceLabel, sameWorkspacePath } from "../../assistant/presenceLabels"
import { AgentCursorLayer } from "./agentCursorLayer"
import { agentMarks, setAgentEdit, setAgentFocus, type AgentEditState } from "./agentMarks"
import { keysBeforeLeaving } from "./keysBeforeLeaving"
import "./editor.css"
import { manuscriptTheme } from "./editorTheme"
import {
  insertAtCursorSpec,
  revealMatchRange,
  revealScroll,
  viewContextOf,
  type EditorViewContext,
  type ScrollAlign,
} from "./editorOps"
import { sharedEditing, sharedKey, type SharedEditorText } from "../collab/sharedEditing"
import { findCitationsTooltip } from "./findCitationsTooltip"
import { followedHistory, followValue, fromValue } from "./followValue"
import { editorLanguage } from "./latexLanguage"

export type ManuscriptEditorHandle = {
  insertAtCursor(text: string): boolean
  currentSelection(): { from: number; to: number } | null
  currentViewContext(): EditorViewContext | null
  revealMatch(line: number, column?: number, endColumn?: number, align?: ScrollAlign): boolean
}

export type ManuscriptEditorProps = {
  value: string
  onChange: (text: string) => void
  path: string
  readOnly?: boolean
  onFindCitations?: (text: string) => void
  projectRoot?: string | null
  agentEdit?: AgentEditState | null
  agentPresenceVisible?: boolean
  /** Extensions of the caller, added after the editor's own. */
  extensions?: Extension
  /** The file's text in a live session: the editor is bound to it and `value` is not followed. */
  shared?: SharedEditorText | null
  ref?: Ref<ManuscriptEditorHandle>
}

const FOCUS_MS = 4500

/// The user's own change: neither the editor following its value nor the shared text bringing a peer's edit.
const isOwnEdit = (tr: Transaction) =>
  tr.docChanged && !tr.annotation(fromValue) && tr.annotation(ySyncAnnotation) === undefined

export function ManuscriptEditor(props: ManuscriptEditorProps) {
  // Another binding is another editor, so that every effect below starts over with the new view.
  return <BoundEditor key={sharedKey(props.shared ?? null)} {...props} />
}

function BoundEditor({
  value,
  onChange,
  path,
  readOnly = false,
  onFindCitations,
  projectRoot = null,
  agentEdit = null,
  agentPresenceVisible = true,
  extensions = [],
  shared = null,
  ref,
}: ManuscriptEditorProps) {
  const host = useRef<HTMLDivElement | null>(null)
  const viewRef = useRef<EditorView | null>(null)
  const latest = useRef({ onChange, onFindCitations })
  latest.current = { onChange, onFindCitations }
  const [readOnlyCompartment] = useState(() => new Compartment())

  // Built once per editor: the workspace keys the editor by path, so another file is another editor.
  useEffect(() => {
    const view = new EditorView({
      parent: host.current!,
      state: EditorState.create({
        doc: shared ? shared.text.toString() : value,
        extensions: [
          lineNumbers(),
          highlightActiveLineGutter(),
          highlightActiveLine(),
          shared ? sharedEditing(shared) : followedHistory(),
          drawSelection(),
          dropCursor(),
          bracketMatching(),
          closeBrackets(),
          highlightSelectionMatches(),
          keymap.of([...closeBracketsKeymap, ...defaultKeymap, ...searchKeymap, ...historyKeymap]),
          editorLanguage(path),
          manuscriptTheme,
          readOnlyCompartment.of(EditorState.readOnly.of(readOnly)),
          EditorView.contentAttributes.of({ "aria-label": `Edit ${path}` }),
          findCitationsTooltip(() => latest.current.onFindCitations),
          agentMarks,
          keysBeforeLeaving,
          EditorView.updateListener.of((update) => {
            if (update.docChanged && update.transactions.some(isOwnEdit))
              latest.current.onChange(update.state.doc.toString())
          }),
          extensions,
        ],
      }),
    })
    viewRef.current = view
    return () => {
      view.destroy()
      viewRef.current = null
    }
    // The value at creation is the start; later values arrive through the effect below.
  }, [path])

  // In the commit, so a keystroke arriving before a passive effect is never undone by an older value.
  useLayoutEffect(() => {
    if (shared) return
    if (viewRef.current) followValue(viewRef.current, value)
  }, [value])

  // The assistant's presence: its cursors and the lines it reads, for this file of this root, while shown.
  const cursors = useRef<AgentCursorLayer | null>(null)
  useEffect(() => {
    const view = viewRef.current
    if (!view || !agentPresenceVisible) return
    const layer = new AgentCursorLayer(view)
    cursors.current = layer
    let timer: ReturnType<typeof setTimeout> | undefined
    const stop = onWorkspaceAgentFocus((focus) => {
      if (focus.operation !== "read" || focus.relPath !== path || !sameWorkspacePath(focus.root, projectRoot)) return
      view.dispatch({ effects: setAgentFocus.of(focus) })
      clearTimeout(timer)
      timer = setTimeout(() => view.dispatch({ effects: setAgentFocus.of(null) }), FOCUS_MS)
      const line = Math.min(Math.max(1, focus.fromLine), view.state.doc.lines)
      layer.pulse(view.state.doc.line(line).from, focus.agentId, agentPresenceLabel(focus))
    })
    return () => {
      stop()
      clearTimeout(timer)
      layer.destroy()
      cursors.current = null
      if (viewRef.current === view) view.dispatch({ effects: [setAgentFocus.of(null), setAgentEdit.of(null)] })
    }
  }, [agentPresenceVisible, path, projectRoot])

  useEffect(() => {
    const view = viewRef.current
    if (!view) return
    const shown = agentPresenceVisible ? agentEdit : null
    view.dispatch({ effects: setAgentEdit.of(shown) })
    const last = shown?.hunks?.[shown.hunks.length - 1]
    if (last) cursors.current?.pulse(last.to > last.from ? last.to : last.from, shown.agentId, shown.label)
  }, [agentEdit, agentPresenceVisible])

  useEffect(() => {
    viewRef.current?.dispatch({ effects: readOnlyCompartment.reconfigure(EditorState.readOnly.of(readOnly)) })
  }, [readOnly, readOnlyCompartment])

  useImperativeHandle(
    ref,
    () => ({
      insertAtCursor(text) {
        const view = viewRef.current
        if (!view) return false
        view.dispatch(insertAtCursorSpec(view.state, text))
        view.focus()
        return true
      },
      currentSelection() {
        const main = viewRef.current?.state.selection.main
        return main ? { from: main.from, to: main.to } : null
      },
      currentViewContext() {
        const view = viewRef.current
        if (!view) return null
        const ranges = view.visibleRanges
        const visible = ranges.length
          ? { from: ranges[0].from, to: ranges[ranges.length - 1].to }
          : { from: view.viewport.from, to: view.viewport.to }
        return viewContextOf(view.state, visible)
      },
      revealMatch(line, column = 0, endColumn, align = "nearest") {
        const view = viewRef.current
        const range = view && revealMatchRange(view.state, line, column, endColumn)
        if (!view || !range) return false
        view.dispatch({
          selection: range,
          effects: EditorView.scrollIntoView(Math.min(range.anchor, range.head), revealScroll(align)),
        })
        view.focus()
        return true
      },
    }),
    [],
  )

  return <div ref={host} className="wq-editor" data-path={path} />
}
