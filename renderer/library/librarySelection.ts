// The Library's multi-selection as values: plain, toggle and range clicks, the context-menu rule, arrow keys.

export type LibrarySelection = {
  /** In the order they were selected; the last one is the active row. */
  ids: readonly string[]
  /** Where a shift-click range starts. */
  anchor: string | null
}

export const NO_SELECTION: LibrarySelection = { ids: [], anchor: null }

export const selectExactly = (ids: readonly string[]): LibrarySelection => ({ ids: [...ids], anchor: ids[0] ?? null })

export type SelectFlags = { shift?: boolean; toggle?: boolean }

/// A shift-click spans the shown rows from the anchor to the id and keeps the anchor; a toggle (Ctrl/Cmd)
/// flips one id and moves the anchor to it; anything else selects just the id.
export function selectPaper(
  selection: LibrarySelection,
  id: string,
  flags: SelectFlags,
  shownIds: readonly string[],
): LibrarySelection {
  if (flags.shift && selection.anchor !== null) {
    const from = shownIds.indexOf(selection.anchor)
    const to = shownIds.indexOf(id)
    if (from >= 0 && to >= 0)
      return { ids: shownIds.slice(Math.min(from, to), Math.max(from, to) + 1), anchor: selection.anchor }
  }
  if (flags.toggle) {
    const ids = selection.ids.includes(id) ? selection.ids.filter((other) => other !== id) : [...selection.ids, id]
    return { ids, anchor: id }
  }
  return { ids: [id], anchor: id }
}

/// A right click inside the selection keeps it; outside, it selects just that row.
export const selectForContextMenu = (selection: LibrarySelection, id: string): LibrarySelection =>
  selection.ids.includes(id) ? selection : { ids: [id], anchor: id }

/// The row an arrow key moves to from the last selected row that is shown, stopping at the ends; the first row when none is shown.
export function arrowTarget(
  selectedIds: readonly string[],
  shownIds: readonly string[],
  key: "ArrowUp" | "ArrowDown",
): string | null {
  if (shownIds.length === 0) return null
  const shown = new Set(shownIds)
  const last = selectedIds.findLast((id) => shown.has(id))
  const at = last === undefined ? -1 : shownIds.indexOf(last)
  if (at < 0) return shownIds[0]
  const next = key === "ArrowDown" ? Math.min(at + 1, shownIds.length - 1) : Math.max(at - 1, 0)
  return shownIds[next]
}
