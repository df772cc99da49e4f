// The whole manuscript as one scrolling text: a borderless editor per segment, a divider wherever the file
// changes. Each edit goes to its own file at its segment's offsets; what the editors show always comes from
// the latest assembly, so segments that shift (a typed \input splitting one) never show stale text.
import { EditorSelection } from "@codemirror/state"
import { EditorView } from "@codemirror/view"
import { Fragment, useEffect, useImperativeHandle, useMemo, useRef, type Ref } from "react"
import { pathBaseName } from "../../assistant/manuscriptPaths"
import { spliceSegmentEdit, type AssembledManuscript, type TextChange } from "./assembleManuscript"
import { insertAtCursorSpec, REVEAL_TOP_MARGIN, revealScroll, type ScrollAlign } from "../editor/editorOps"
import { lineNumberAt, lineOffset } from "./manuscriptPositions"
import { parseOutlineEntries } from "./manuscriptLines"
import { SegmentEditor } from "./SegmentEditor"
import "./manuscript.css"

export type SegmentRange = { index: number; anchor: number; head: number }

export type ConcatenatedManuscriptHandle = {
  revealVirtualLine(line: number, align?: "start" | "nearest"): boolean
  /** Selects a stretch of one segment's text, such as a search match, and scrolls it into view as aligned. */
  revealSegmentRange(range: SegmentRange, align?: ScrollAlign): boolean
  currentSourcePosition(): { relFile: string; line: number } | null
  /** Into the segment the user last worked in, as the source editor's `insertAtCursor`. */
  insertAtCursor(text: string): boolean
  /** The selection's start in the segment the user last worked in, as its file and an offset in that file. */
  sourceSelection(): { relFile: string; offset: number } | null
}

type Props = {
  assembled: AssembledManuscript
  rootPath: string
  getSource: (path: string) => string | undefined
  onEditFile: (path: string, text: string) => void
  onActiveHeadingChange?: (index: number) => void
  onSave: () => void
  ref?: Ref<ConcatenatedManuscriptHandle>
}

const TOP_MARGIN = 12
// Frames in which a new width's wrapping is followed: the segment editors measure their lines over a few.
const SETTLE_FRAMES = 6

/// The text at the top edge: a segment, a character of it, and where its row starts below the edge.
type TopAnchor = { index: number; pos: number; offset: number }

export function ConcatenatedManuscriptView({
  assembled,
  rootPath,
  getSource,
  onEditFile,
  onActiveHeadingChange,
  onSave,
  ref,
}: Props) {
  const container = useRef<HTMLDivElement | null>(null)
  const views = useRef<(EditorView | null)[]>([])
  const lastFocused = useRef(-1) // No segment worked in yet.
  const segmentsRef = useRef(assembled.segments)
  segmentsRef.current = assembled.segments
  const texts = useMemo(
    () => assembled.segments.map((s) => assembled.text.slice(s.virtualStart, s.virtualEnd)),
    [assembled],
  )
  const headingsBefore = useMemo(() => {
    let count = 0
    return texts.map((text) => {
      const before = count
      count += parseOutlineEntries(text).filter((entry) => entry.kind === "heading").length
      return before
    })
  }, [texts])

  const edit = (index: number, changes: TextChange[]) => {
    const segment = segmentsRef.current[index]
    if (!segment) return
    onEditFile(segment.path, spliceSegmentEdit(getSource(segment.path) ?? "", segment, changes))
  }

  const moveAcross = (index: number, direction: "up" | "down") => {
    const target = views.current[direction === "down" ? index + 1 : index - 1]
    if (!target) return false
    const at = direction === "down" ? 0 : target.state.doc.length
    target.dispatch({ selection: EditorSelection.cursor(at), scrollIntoView: true })
    target.focus()
    return true
  }

  // The writer's place when the column's width changes (the PDF opening beside it, a panel closing): the
  // text at the top edge stays there while everything wraps anew.
  const anchor = useRef<TopAnchor | null>(null)
  const topAnchor = (): TopAnchor | null => {
    const scroller = container.current
    if (!scroller) return null
    const edge = scroller.getBoundingClientRect().top
    const index = views.current.findIndex((view) => !!view && view.dom.getBoundingClientRect().bottom > edge)
    const view = views.current[index]
    if (!view) return null
    const box = view.contentDOM.getBoundingClientRect()
    const pos = view.posAtCoords({ x: box.left + 1, y: Math.max(edge, box.top) + 1 }, false)
    const top = view.coordsAtPos(pos)?.top
    return top === undefined ? null : { index, pos, offset: top - edge }
  }
  useEffect(() => {
    const scroller = container.current
    if (!scroller || typeof ResizeObserver === "undefined") return
    let width = scroller.clientWidth
    let frame = 0
    const observer = new ResizeObserver(() => {
      if (scroller.clientWidth === width) return
      width = scroller.clientWidth
      const kept = anchor.current
      cancelAnimationFrame(frame)
      if (!kept) return
      // From the next frame on, after the editors have measured the new wrapping; a row not drawn yet is
      // placed by its estimated height first and exactly once it is drawn.
      let left = SETTLE_FRAMES
      const settle = () => {
        const view = views.current[kept.index]
        if (!view) return
        const pos = Math.min(kept.pos, view.state.doc.length)
        const top = view.coordsAtPos(pos)?.top ?? view.documentTop + view.lineBlockAt(pos).top
        const delta = top - scroller.getBoundingClientRect().top - kept.offset
        if (Math.abs(delta) >= 1) scroller.scrollTop += delta
        if (--left > 0) frame = requestAnimationFrame(settle)
      }
      frame = requestAnimationFrame(settle)
    })
    observer.observe(scroller)
    return () => {
      observer.disconnect()
      cancelAnimationFrame(frame)
    }
  }, [])

  const onScroll = () => {
    anchor.current = topAnchor()
    reportHeading()
  }

  const reportHeading = () => {
    const scroller = container.current
    if (!scroller || !onActiveHeadingChange) return
    if (assembled.segments.length === 0) return onActiveHeadingChange(-1)
    const limit = scroller.getBoundingClientRect().top + TOP_MARGIN
    let active = 0
    views.current.forEach((view, i) => {
      if (view && view.dom.getBoundingClientRect().top <= limit) active = i
    })
    onActiveHeadingChange(headingsBefore[active] ?? 0)
  }

  // The segment's editor scrolls the column itself: it brings the line into its viewport and measures it
  // first, so a line far down a long segment is placed by its real height, not an estimate.
  const select = ({ index, anchor, head }: SegmentRange, scroll: { y: ScrollAlign; yMargin: number }) => {
    const view = views.current[index]
    if (!view || !container.current) return false
    const length = view.state.doc.length
    const clamp = (offset: number) => Math.min(Math.max(0, offset), length)
    const from = clamp(anchor)
    view.dispatch({
      selection: EditorSelection.range(from, clamp(head)),
      effects: EditorView.scrollIntoView(from, scroll),
    })
    view.focus()
    return true
  }

  useImperativeHandle(ref, () => ({
    revealVirtualLine(line, align = "start") {
      const segments = segmentsRef.current
      if (segments.length === 0) return false
      const offset = lineOffset(assembled.text, line)
      let index = segments.findIndex((s) => s.virtualStart <= offset && offset < s.virtualEnd)
      if (index < 0) index = segments.length - 1
      const view = views.current[index]
      if (!view) return false
      const within = Math.min(offset - segments[index].virtualStart, view.state.doc.length)
      const shown = view.state.doc.lineAt(Math.max(0, within))
      return select(
        { index, anchor: shown.from, head: shown.to },
        { y: "start", yMargin: align === "start" ? REVEAL_TOP_MARGIN : 0 },
      )
    },
    revealSegmentRange(range, align = "start") {
      return select(range, revealScroll(align))
    },
    insertAtCursor(text) {
      const view = views.current[lastFocused.current] ?? views.current[0]
      if (!view) return false
      view.dispatch(insertAtCursorSpec(view.state, text))
      view.focus()
      return true
    },
    sourceSelection() {
      const view = views.current[lastFocused.current]
      const segment = segmentsRef.current[lastFocused.current]
      return view && segment
        ? { relFile: segment.path, offset: segment.sourceStart + view.state.selection.main.from }
        : null
    },
    currentSourcePosition() {
      const index = views.current.findIndex((view) => view?.hasFocus)
      const view = views.current[index]
      const segment = segmentsRef.current[index]
      const source = segment && getSource(segment.path)
      if (!view || source === undefined) return null
      const cursorLine = view.state.doc.lineAt(view.state.selection.main.head).number
      return { relFile: segment.path, line: lineNumberAt(source, segment.sourceStart) + cursorLine - 1 }
    },
  }))

  if (assembled.segments.length === 0) return <div ref={container} className="wq-concat" />
  return (
    <div
      ref={container}
      className="wq-concat"
      onScroll={onScroll}
      onFocus={(event) => {
        const index = views.current.findIndex((view) => view?.dom.contains(event.target as Node))
        if (index >= 0) lastFocused.current = index
      }}
    >
      <div className="wq-concat__column">
        {assembled.segments.map((segment, i) => (
          <Fragment key={i}>
            {segment.path !== assembled.segments[i - 1]?.path && (
              <div className="wq-concat-divider">{pathBaseName(segment.path)}</div>
            )}
            <SegmentEditor
              text={texts[i]}
              path={segment.path}
              languagePath={rootPath}
              onChanges={(changes) => edit(i, changes)}
              onEdge={(direction) => moveAcross(i, direction)}
              onView={(view) => void (views.current[i] = view)}
              onFocus={() => void (lastFocused.current = i)}
              onSave={onSave}
            />
          </Fragment>
        ))}
      </div>
    </div>
  )
}
