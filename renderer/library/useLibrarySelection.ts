// The Library's selection and its context-menu point, kept while the screen is mounted.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from "react"
import { pagePoint } from "../core/kit"
import type { LibraryPaper } from "../core/engine/libraryPaper"
import {
  selectExactly,
  selectForContextMenu,
  selectPaper as nextSelection,
  NO_SELECTION,
  type SelectFlags,
} from "./librarySelection"

export function useLibrarySelection(papers: readonly LibraryPaper[], shown: readonly LibraryPaper[]) {
  const [selection, setSelection] = useState(NO_SELECTION)
  const [contextMenu, setContextMenu] = useState<{ x: number; y: number } | null>(null)
  // Ranges span what the user sees, so the shown order is refreshed after each render of a new list.
  const shownIds = useRef<string[]>([])
  useLayoutEffect(() => {
    shownIds.current = shown.map((paper) => paper.id)
  }, [shown])

  const selectedIds = selection.ids
  const selectedSet = useMemo(() => new Set(selectedIds), [selectedIds])
  // Looked up in the whole library: a paper hidden by a filter stays the selected one.
  const selectedPaper = useMemo(
    () => (selectedIds.length === 1 ? (papers.find((paper) => paper.id === selectedIds[0]) ?? null) : null),
    [papers, selectedIds],
  )
  const selectIds = useCallback((ids: readonly string[]) => setSelection(selectExactly(ids)), [])
  const clear = useCallback(() => setSelection(NO_SELECTION), [])
  const selectPaper = useCallback(
    (id: string, flags: SelectFlags = {}) => setSelection((was) => nextSelection(was, id, flags, shownIds.current)),
    [],
  )
  const openContextMenu = useCallback((id: string, event: MouseEvent) => {
    event.preventDefault()
    setSelection((was) => selectForContextMenu(was, id))
    setContextMenu(pagePoint(event))
  }, [])
  const closeContextMenu = useCallback(() => setContextMenu(null), [])
  return {
    selectedIds,
    selectedSet,
    selectedPaper,
    contextMenu,
    selectIds,
    clear,
    selectPaper,
    openContextMenu,
    closeContextMenu,
  }
}

export type LibrarySelectionApi = ReturnType<typeof useLibrarySelection>
