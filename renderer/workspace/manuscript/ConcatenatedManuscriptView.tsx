// The whole manuscript as one scrolling text: a borderless editor per segment, a divider wherever the file
// changes. Each edit goes to its own file at its segment's offsets; what the editors show always comes from
// the latest assembly, so segments that shift (a typed \input splitting one) never show stale text. An editor is
// made only for a segment near the visible part (or one a reveal or the cursor goes to); the others keep a place
// about as tall until then, so a long dissertation opens at once.
import { isolateHistory } from "@codemirror/commands"
import { EditorSelection } from "@codemirror/state"
import { EditorView } from "@codemirror/view"
import {
  Fragment,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type Ref,
} from "react"
import { pathBaseName } from "../../assistant/manuscriptPaths"
import { segmentShownText, spliceSegmentEdit, type AssembledManuscript, type TextChange } from "./assembleManuscript"
import {
  insertAtCursorSpec,
  REVEAL_TOP_MARGIN,
  revealScroll,
  viewContextOf,
  type EditorViewContext,
  type ScrollAlign,
} from "../editor/editorOps"
import { followingValue } from "../editor/followValue"
import { lineNumberAt, lineOffset } from "./manuscriptPositions"
import { includeTargetOf, parseOutlineEntries } from "./manuscriptLines"
import { writtenAlready } from "./SegmentEditor"
import { SegmentSlot } from "./SegmentSlot"
import "./manuscript.css"

export type SegmentRange = { index: number; anchor: number; head: number }

export type SourcePosition = { relFile: string; line: number; column: number; selection?: EditorViewContext["selection"] }

export type ConcatenatedManuscriptHandle = {
  revealVirtualLine(line: number, align?: "start" | "nearest"): boolean
  /** Selects a stretch of one segment's text, such as a search match, and scrolls it into view as aligned. */
  revealSegmentRange(range: SegmentRange, align?: ScrollAlign): boolean
  /** The caret and selection of the segment the user last worked in, as lines and columns of its file. */
  currentSourcePosition(): SourcePosition | null
  /** Into the segment the user last worked in, as the source editor's `insertAtCursor`. */
  insertAtCursor(text: string): boolean
  /** The selection's start in the segment the user last worked in, as its file and an offset in that file. */
  sourceSelection(): { relFile: string; offset: number } | null
}

type Props = {
  assembled: AssembledManuscript
  rootPath: string
  getSource: (path: string) => string | undefined
  /** `showNow`: the edit makes a stretch the caret goes to, so the view follows it at once, not once typing pauses. */
  onEditFile: (path: string, text: string, showNow?: boolean) => void
  onActiveHeadingChange?: (index: number) => void
  onSave: () => void
  ref?: Ref<ConcatenatedManuscriptHandle>
}

const TOP_MARGIN = 12
// Frames in which a new width's wrapping, or editors made above the visible part, are followed: the segment
// editors measure their lines over a few.
const SETTLE_FRAMES = 6
// How far beyond the visible part segments get their editors.
const MOUNT_MARGIN = "800px 0px"

/// The text at the top edge: a segment, a character of it (−1 while it shows as plain text), and where its row
/// starts below the edge.
type TopAnchor = { index: number; pos: number; offset: number }

/// A segment's identity across assemblies: its file, the include line of that file it follows (none for the file's
/// start) and how many such stretches come before it, so an include typed, taken out or written by another program
/// further up, in this file or another, does not hand the editors below, and the caret in one, another stretch.
function segmentKeys(assembled: AssembledManuscript): string[] {
  const seen = new Map<string, number>()
  const last = new Map<string, string>() // A file's last stretch so far: the next one follows its include line.
  return assembled.segments.map((segment) => {
    const text = assembled.text.slice(segment.virtualStart, segment.virtualEnd)
    const after = segment.sourceStart === 0 ? "" : (last.get(segment.path) ?? "")
    last.set(segment.path, text)
    const base = segmentBase(segment.path, after)
    const count = seen.get(base) ?? 0
    seen.set(base, count + 1)
    return base + "\u0000" + count
  })
}

/// A stretch's file and the target of the include line that ends `before`, the stretch of the file above it.
function segmentBase(path: string, before: string): string {
  const end = before.endsWith("\n") ? before.length - 1 : before.length
  const lastLine = before.slice(before.lastIndexOf("\n", end - 1) + 1, end).replace(/\r$/, "")
  return path + "\u0000" + (includeTargetOf(lastLine)?.trim() ?? lastLine)
}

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
  const keys = useMemo(() => segmentKeys(assembled), [assembled])
  const keysRef = useRef(keys)
  keysRef.current = keys
  const segmentsRef = useRef(assembled.segments)
  segmentsRef.current = assembled.segments
  const views = useRef(new Map<string, EditorView>())
  const slots = useRef(new Map<string, HTMLDivElement>())
  const viewAt = (index: number) => views.current.get(keysRef.current[index]) ?? null
  const slotAt = (index: number) => slots.current.get(keysRef.current[index]) ?? null
  const lastFocused = useRef<string | null>(null) // No segment worked in yet.
  const texts = useMemo(
    () =>
      assembled.segments.map((s) =>
        segmentShownText(assembled.text.slice(s.virtualStart, s.virtualEnd), s.endsAtInclude === true),
      ),
    [assembled],
  )
  const shownRef = useRef(texts)
  shownRef.current = texts
  // The lines (1-based) of each segment's headings, in the outline's order: read when the column scrolls, not on
  // every assembly while the writer types.
  const headings = useRef<{ texts: string[]; lines: number[][] }>({ texts, lines: [] })
  const headingLinesAt = (i: number) => {
    if (headings.current.texts !== texts) headings.current = { texts, lines: [] }
    return (headings.current.lines[i] ??= parseOutlineEntries(texts[i] ?? "").flatMap((entry) =>
      entry.kind === "heading" ? [entry.line] : [],
    ))
  }

  // Segments with an editor, and what waits for one to be made.
  const [mounted, setMounted] = useState<ReadonlySet<string>>(new Set())
  const waiting = useRef(new Map<string, (view: EditorView) => void>())
  const mount = useCallback((key: string) => setMounted((was) => (was.has(key) ? was : new Set(was).add(key))), [])
  /// A click where a segment's editor is still to come: the editor, focused.
  const mountAt = useCallback(
    (key: string) => {
      waiting.current.set(key, (view) => view.focus())
      mount(key)
    },
    [mount],
  )
  /// Runs `then` with the segment's editor, once it has one.
  const withView = (index: number, then: (view: EditorView) => void) => {
    const view = viewAt(index)
    if (view) return then(view)
    const key = keysRef.current[index]
    if (key === undefined) return
    waiting.current.set(key, then)
    mount(key)
  }
  const onView = useCallback((key: string, view: EditorView | null) => {
    if (!view) return void views.current.delete(key)
    views.current.set(key, view)
    const then = waiting.current.get(key)
    waiting.current.delete(key)
    then?.(view)
  }, [])

  const observer = useRef<IntersectionObserver | null>(null)
  useEffect(() => {
    const scroller = container.current
    if (!scroller || typeof IntersectionObserver === "undefined") return
    const near = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const key = (entry.target as HTMLElement).dataset.segment
          if (entry.isIntersecting && key !== undefined) mount(key)
        }
      },
      { root: scroller, rootMargin: MOUNT_MARGIN },
    )
    observer.current = near
    for (const slot of slots.current.values()) near.observe(slot)
    return () => {
      near.disconnect()
      observer.current = null
    }
  }, [mount])
  const onSlot = useCallback(
    (key: string, element: HTMLDivElement | null) => {
      const was = slots.current.get(key)
      if (was && was !== element) observer.current?.unobserve(was)
      if (!element) return void slots.current.delete(key)
      slots.current.set(key, element)
      if (typeof IntersectionObserver === "undefined")
        mount(key) // Nothing to tell what is near: all of them.
      else observer.current?.observe(element)
    },
    [mount],
  )

  const moveAcross = (index: number, direction: "up" | "down") => {
    const target = direction === "down" ? index + 1 : index - 1
    if (target < 0 || target >= segmentsRef.current.length) return false
    withView(target, (view) => {
      const at = direction === "down" ? 0 : view.state.doc.length
      view.dispatch({ selection: EditorSelection.cursor(at), scrollIntoView: true })
      view.focus()
    })
    return true
  }

  /// Enter at the end of an include line: the file's next line lies below the included file, where the file's next
  /// stretch shows, so the new line is made at that stretch's start and the caret goes there. Kept in the include
  /// line's own editor, it would show twice once the splice shows it below the included file as well.
  const breakAcross = (index: number) => {
    const segments = segmentsRef.current
    const segment = segments[index]
    if (!segment?.endsAtInclude) return false
    const next = segments.findIndex(
      (s, i) => i > index && s.path === segment.path && s.sourceStart === segment.sourceEnd,
    )
    if (next < 0) return breakAfterFile(index)
    withView(next, (view) => {
      view.dispatch({
        changes: { from: 0, insert: "\n" },
        selection: EditorSelection.cursor(0),
        scrollIntoView: true,
        userEvent: "input",
      })
      view.focus()
    })
    return true
  }

  /// Enter at the end of an include line that ends its file: the new line is the file's next line, a stretch of its
  /// own below the included file once the file has it, and the caret goes there when its editor comes.
  const breakAfterFile = (index: number) => {
    const segments = segmentsRef.current
    const segment = segments[index]
    const source = getSource(segment.path)
    if (source === undefined) return false
    const base = segmentBase(segment.path, shownRef.current[index])
    const count = keysRef.current.slice(0, index + 1).filter((key) => key.startsWith(base + "\u0000")).length
    const key = base + "\u0000" + count
    if (keysRef.current.includes(key)) return false
    const lineEnd = source.endsWith("\r\n") ? "\r\n" : "\n"
    // A last line without its line end gets one: the new line needs one of its own to show.
    onEditFile(segment.path, source + (source.endsWith("\n") ? lineEnd : lineEnd + lineEnd), true)
    waiting.current.set(key, (view) => {
      // The new line is made again in the editor that shows it, as a step of its own there, so Ctrl+Z takes it
      // back after what is typed on it.
      if (view.state.sliceDoc(0, lineEnd.length) === lineEnd) {
        view.dispatch({ changes: { from: 0, to: lineEnd.length }, annotations: followingValue })
        view.dispatch({
          changes: { from: 0, insert: lineEnd },
          annotations: [writtenAlready.of(true), isolateHistory.of("after")],
          userEvent: "input",
        })
      }
      view.dispatch({ selection: EditorSelection.cursor(0), scrollIntoView: true })
      view.focus()
    })
    mount(key)
    return true
  }

  /// The lines the caret was on in segment `index` went below the file its new include line names: the caret
  /// goes to the same place in the file's next stretch, which shows them now.
  const caretBelow = (index: number, offset: number) => {
    const segments = segmentsRef.current
    const segment = segments[index]
    if (!segment?.endsAtInclude) return
    const next = segments.findIndex(
      (s, i) => i > index && s.path === segment.path && s.sourceStart === segment.sourceEnd,
    )
    if (next < 0) return
    withView(next, (view) => {
      view.dispatch({
        selection: EditorSelection.cursor(Math.min(Math.max(0, offset), view.state.doc.length)),
        scrollIntoView: true,
      })
      view.focus()
    })
  }

  /// Where a segment starts in its file now. Keys typed further up the file and not assembled yet (the view follows
  /// once typing pauses) moved it on: by as much as the editors there have grown, once for each stretch (a file
  /// included twice shows twice).
  const sourceStartOf = (index: number) => {
    const segments = segmentsRef.current
    const segment = segments[index]
    const counted = new Set<number>()
    let moved = 0
    segments.forEach((s, i) => {
      if (s.path !== segment.path || s.sourceStart >= segment.sourceStart || counted.has(s.sourceStart)) return
      const grown = (viewAt(i)?.state.doc.length ?? shownRef.current[i].length) - shownRef.current[i].length
      if (grown !== 0) counted.add(s.sourceStart)
      moved += grown
    })
    return segment.sourceStart + moved
  }

  // The slots' handlers stay the same functions across renders, so a render of the workspace while the writer types
  // (the unsaved mark, a pause in typing) passes over every segment whose text it did not change.
  const latest = useRef({ onEditFile, getSource, onSave, moveAcross, breakAcross, caretBelow })
  latest.current = { onEditFile, getSource, onSave, moveAcross, breakAcross, caretBelow }
  const edit = useCallback((index: number, changes: TextChange[]) => {
    const segment = segmentsRef.current[index]
    if (!segment) return
    const { onEditFile, getSource } = latest.current
    const at = { ...segment, sourceStart: sourceStartOf(index) }
    onEditFile(segment.path, spliceSegmentEdit(getSource(segment.path) ?? "", at, changes))
  }, [])
  const save = useCallback(() => latest.current.onSave(), [])
  const crossEdge = useCallback(
    (index: number, direction: "up" | "down") => latest.current.moveAcross(index, direction),
    [],
  )
  const breakAtEnd = useCallback((index: number) => latest.current.breakAcross(index), [])
  const caretCut = useCallback((index: number, offset: number) => latest.current.caretBelow(index, offset), [])
  const focused = useCallback((key: string) => void (lastFocused.current = key), [])

  // The writer's place when the column's width changes (the PDF opening beside it, a panel closing) or editors
  // are made above it: the text at the top edge stays there while everything around it settles.
  const anchor = useRef<TopAnchor | null>(null)
  const topAnchor = (): TopAnchor | null => {
    const scroller = container.current
    if (!scroller) return null
    const edge = scroller.getBoundingClientRect().top
    const index = keysRef.current.findIndex((key) => {
      const slot = slots.current.get(key)
      return !!slot && slot.getBoundingClientRect().bottom > edge
    })
    const view = viewAt(index)
    if (!view) {
      const slot = slotAt(index)
      return slot ? { index, pos: -1, offset: slot.getBoundingClientRect().top - edge } : null
    }
    const box = view.contentDOM.getBoundingClientRect()
    const pos = view.posAtCoords({ x: box.left + 1, y: Math.max(edge, box.top) + 1 }, false)
    const top = view.coordsAtPos(pos)?.top
    return top === undefined ? null : { index, pos, offset: top - edge }
  }
  const settleFrame = useRef(0)
  // The frame in which a revealed stretch is found where the editor scrolled it.
  const placedFrame = useRef(0)
  // While the column settles, its own scrolling says nothing of where the writer is: the anchor stays.
  const settling = useRef(false)
  const keepAnchor = () => {
    const scroller = container.current
    const kept = anchor.current
    cancelAnimationFrame(settleFrame.current)
    settling.current = false
    if (!scroller || !kept) return
    // From the next frame on, after the editors have measured; a row not drawn yet is placed by its estimated
    // height first and exactly once it is drawn.
    let left = SETTLE_FRAMES
    settling.current = true
    const settle = () => {
      const view = viewAt(kept.index)
      const slot = slotAt(kept.index)
      let top: number | undefined
      if (view && kept.pos >= 0) {
        const pos = Math.min(kept.pos, view.state.doc.length)
        top = view.coordsAtPos(pos)?.top ?? view.documentTop + view.lineBlockAt(pos).top
      } else top = slot?.getBoundingClientRect().top
      if (top === undefined) return void (settling.current = false)
      const delta = top - scroller.getBoundingClientRect().top - kept.offset
      if (Math.abs(delta) >= 1) scroller.scrollTop += delta
      if (--left > 0) settleFrame.current = requestAnimationFrame(settle)
      else settling.current = false
    }
    settleFrame.current = requestAnimationFrame(settle)
  }
  const keepAnchorRef = useRef(keepAnchor)
  keepAnchorRef.current = keepAnchor
  useEffect(() => {
    const scroller = container.current
    if (!scroller || typeof ResizeObserver === "undefined") return
    let width = scroller.clientWidth
    const observer = new ResizeObserver(() => {
      if (scroller.clientWidth === width) return
      width = scroller.clientWidth
      keepAnchorRef.current()
    })
    observer.observe(scroller)
    return () => {
      observer.disconnect()
      cancelAnimationFrame(settleFrame.current)
      cancelAnimationFrame(placedFrame.current)
    }
  }, [])
  // Editors made for segments above the top edge grow or shrink them: the text being read stays put.
  useLayoutEffect(() => {
    if (anchor.current) keepAnchorRef.current()
  }, [mounted])

  const onScroll = () => {
    if (!settling.current) anchor.current = topAnchor()
    reportHeading()
  }

  /// The last heading at or above the top edge: none while the text above the first heading is on show.
  const reportHeading = () => {
    const scroller = container.current
    if (!scroller || !onActiveHeadingChange) return
    // A pixel's grace: a heading revealed to the margin may stand a fraction below it.
    const limit = scroller.getBoundingClientRect().top + TOP_MARGIN + 1
    let above = 0
    keysRef.current.forEach((key, i) => {
      const slot = slots.current.get(key)
      const lines = headingLinesAt(i)
      if (!slot || lines.length === 0) return
      const box = slot.getBoundingClientRect()
      if (box.top > limit) return
      if (box.bottom <= limit) return void (above += lines.length)
      const view = viewAt(i)
      const rows = (texts[i] ?? "").split("\n").length
      // A segment still without its editor: its lines taken as evenly tall.
      const top = (line: number) =>
        view
          ? view.documentTop + view.lineBlockAt(view.state.doc.line(Math.min(line, view.state.doc.lines)).from).top
          : box.top + ((line - 1) / rows) * box.height
      above += lines.filter((line) => top(line) <= limit).length
    })
    onActiveHeadingChange(above - 1)
  }

  // The segment's editor scrolls the column itself: it brings the line into its viewport and measures it
  // first, so a line far down a long segment is placed by its real height, not an estimate.
  // The revealed line then becomes the place the column keeps while editors are made and measured around it: the
  // place kept from before the jump would pull the column back there.
  const select = (range: SegmentRange, scroll: { y: ScrollAlign; yMargin: number }) => {
    if (!container.current || range.index < 0 || range.index >= segmentsRef.current.length) return false
    anchor.current = null
    cancelAnimationFrame(settleFrame.current)
    cancelAnimationFrame(placedFrame.current)
    settling.current = false
    withView(range.index, (view) => {
      const length = view.state.doc.length
      const clamp = (offset: number) => Math.min(Math.max(0, offset), length)
      const from = clamp(range.anchor)
      view.dispatch({
        selection: EditorSelection.range(from, clamp(range.head)),
        effects: EditorView.scrollIntoView(from, scroll),
      })
      view.focus()
      if (scroll.y === "start") {
        anchor.current = { index: range.index, pos: from, offset: scroll.yMargin }
        return keepAnchorRef.current()
      }
      // Placed as near as the editor finds it: kept where it stands once the editor has scrolled, in its
      // measuring frame, which was asked for first.
      cancelAnimationFrame(placedFrame.current)
      placedFrame.current = requestAnimationFrame(() => {
        const scroller = container.current
        const top = view.coordsAtPos(from)?.top
        if (!scroller || top === undefined) return
        anchor.current = { index: range.index, pos: from, offset: top - scroller.getBoundingClientRect().top }
        keepAnchorRef.current()
      })
    })
    return true
  }

  useImperativeHandle(ref, () => ({
    revealVirtualLine(line, align = "start") {
      const segments = segmentsRef.current
      if (segments.length === 0) return false
      const offset = lineOffset(assembled.text, line)
      let index = segments.findIndex((s) => s.virtualStart <= offset && offset < s.virtualEnd)
      if (index < 0) index = segments.length - 1
      const text = texts[index] ?? ""
      const within = Math.min(Math.max(0, offset - segments[index].virtualStart), text.length)
      const lineStart = text.lastIndexOf("\n", within - 1) + 1
      const scroll = { y: "start" as const, yMargin: align === "start" ? REVEAL_TOP_MARGIN : 0 }
      // A caret, not a selection: the next key the writer types must not replace the line.
      return select({ index, anchor: lineStart, head: lineStart }, scroll)
    },
    revealSegmentRange(range, align = "start") {
      return select(range, revealScroll(align))
    },
    insertAtCursor(text) {
      const index = lastFocused.current === null ? -1 : keysRef.current.indexOf(lastFocused.current)
      if (segmentsRef.current.length === 0) return false
      withView(Math.max(0, index), (view) => {
        view.dispatch(insertAtCursorSpec(view.state, text))
        view.focus()
      })
      return true
    },
    sourceSelection() {
      const index = lastFocused.current === null ? -1 : keysRef.current.indexOf(lastFocused.current)
      const view = viewAt(index)
      const segment = segmentsRef.current[index]
      return view && segment
        ? { relFile: segment.path, offset: sourceStartOf(index) + view.state.selection.main.from }
        : null
    },
    // The segment worked in last: asking the assistant moves the focus to its composer.
    currentSourcePosition() {
      const index = lastFocused.current === null ? -1 : keysRef.current.indexOf(lastFocused.current)
      const view = viewAt(index)
      const segment = segmentsRef.current[index]
      const source = segment && getSource(segment.path)
      if (!view || source === undefined) return null
      // Segments start at the start of a line of their file, so only lines move.
      const startLine = lineNumberAt(source, sourceStartOf(index))
      const { cursor, selection } = viewContextOf(view.state, view.viewport)
      const line = (segmentLine: number) => startLine + segmentLine - 1
      return {
        relFile: segment.path,
        line: line(cursor.line),
        column: cursor.column,
        ...(selection && { selection: { ...selection, fromLine: line(selection.fromLine), toLine: line(selection.toLine) } }),
      }
    },
  }))

  if (assembled.segments.length === 0) return <div ref={container} className="wq-concat" />
  return (
    <div ref={container} className="wq-concat" onScroll={onScroll}>
      <div className="wq-concat__column">
        {assembled.segments.map((segment, i) => (
          <Fragment key={keys[i]}>
            {segment.path !== assembled.segments[i - 1]?.path && (
              <div className="wq-concat-divider">{pathBaseName(segment.path)}</div>
            )}
            <SegmentSlot
              segmentKey={keys[i]}
              mounted={mounted.has(keys[i])}
              text={texts[i]}
              path={segment.path}
              languagePath={rootPath}
              onSlot={onSlot}
              onView={onView}
              onMount={mountAt}
              index={i}
              onChanges={edit}
              onEdge={crossEdge}
              onBreakAtEnd={breakAtEnd}
              onCaretCut={caretCut}
              onFocus={focused}
              onSave={save}
            />
            {assembled.missing
              ?.filter((missing) => missing.after === i)
              .map((missing) => (
                <div key={missing.path} className="wq-concat-missing" role="status">
                  No file {missing.path}.
                </div>
              ))}
          </Fragment>
        ))}
      </div>
    </div>
  )
}
