// Whether the writing area shows the continuous manuscript, and source reveals landing in it. It shows while
// a main file is chosen and the active file is part of the manuscript (or nothing is open); a file outside it, or
// one of its files opened in a tab of its own, shows in its own editor.
import { useEffect, useRef } from "react"
import { projectRelative } from "../compile/compileLog"
import type { SourceReveal } from "../FileEditorPane"
import type { AssembledManuscript } from "./assembleManuscript"
import type { ConcatenatedManuscriptHandle } from "./ConcatenatedManuscriptView"
import { segmentMatchOf, virtualLineOf } from "./manuscriptPositions"

type Input = {
  mainPath: string | null
  activePath: string | null
  /** The active tab shows its file alone. */
  activeAlone: boolean
  assembled: AssembledManuscript
  manuscriptPaths: ReadonlySet<string>
  getSource: (path: string) => string | undefined
  reveal: SourceReveal | null
  requestReveal: (path: string, line: number) => void
  clearReveal: () => void
}

export function useContinuousView({
  mainPath,
  activePath,
  activeAlone,
  assembled,
  manuscriptPaths,
  getSource,
  reveal,
  requestReveal,
  clearReveal,
}: Input) {
  const viewRef = useRef<ConcatenatedManuscriptHandle | null>(null)
  const ask = useRef(requestReveal)
  ask.current = requestReveal
  const shown =
    mainPath !== null &&
    (activePath === null || activePath === mainPath || (manuscriptPaths.has(activePath) && !activeAlone))

  // Choosing a chapter's tab shows the chapter's start.
  const shownPath = shown ? activePath : null
  useEffect(() => {
    if (shownPath !== null && shownPath !== mainPath) ask.current(shownPath, 1)
  }, [shownPath, mainPath])

  // A reveal waits until the file shows in the assembled text. One with columns (a search match) selects them.
  useEffect(() => {
    if (!shown || !reveal || !manuscriptPaths.has(reveal.path)) return
    const source = getSource(reveal.path)
    if (source === undefined) return
    const { path, line, column, endColumn, align } = reveal
    const match =
      column === undefined
        ? null
        : segmentMatchOf(assembled, path, source, { line, column, endColumn: endColumn ?? column })
    const shownLine = match ? null : virtualLineOf(assembled, path, source, line)
    const view = viewRef.current
    if (match ? view?.revealSegmentRange(match, align) : shownLine !== null && view?.revealVirtualLine(shownLine))
      clearReveal()
  }, [shown, reveal, assembled, manuscriptPaths, getSource, clearReveal])

  /// A build message can lead to a file of the project; while the view shows, only to one of the manuscript's own
  /// files, since any other would leave the manuscript for a tab of its own, save a bibliography database: BibTeX
  /// names the line of an entry it warns about, which is fixed there.
  const canReachSource = (root: string | null, path: string) => {
    const file = projectRelative(root, path)
    return file !== null && (!shown || manuscriptPaths.has(file) || /\.bib$/i.test(file))
  }

  return { shown, viewRef, canReachSource }
}
