import { parseOutlineEntries, resolveIncludeTarget } from "../manuscript/manuscriptLines"

// The outline's numbers, the rows left visible by collapsed sections, and the row the assistant is reading.

export type OutlineItem = { label: string; depth: number; line: number; path: string }
export type OutlineNumber = { number: string; hasChildren: boolean }

export const outlineKey = (item: Pick<OutlineItem, "path" | "line">) => item.path + ":" + item.line

/// 1, 1.1, 1.2, 1.2.1, 2 …: a missing shallower level counts as 1; deeper levels restart under a new item.
export function numberOutline(items: readonly OutlineItem[]): OutlineNumber[] {
  const counters: number[] = []
  return items.map((item, index) => {
    while (counters.length < item.depth) counters.push(1)
    counters.length = item.depth + 1
    counters[item.depth] = (counters[item.depth] ?? 0) + 1
    const next = items[index + 1]
    return { number: counters.join("."), hasChildren: next !== undefined && next.depth > item.depth }
  })
}

/// Indexes of the items not hidden under a collapsed section.
export function visibleOutlineRows(
  items: readonly OutlineItem[],
  numbers: readonly OutlineNumber[],
  collapsed: ReadonlySet<string>,
): number[] {
  const shown: number[] = []
  let hideDeeperThan: number | null = null
  items.forEach((item, index) => {
    if (hideDeeperThan !== null) {
      if (item.depth > hideDeeperThan) return
      hideDeeperThan = null
    }
    shown.push(index)
    if (numbers[index].hasChildren && collapsed.has(outlineKey(item))) hideDeeperThan = item.depth
  })
  return shown
}

/// The last visible row of the focused file at or before the focused line, or null.
export function focusedOutlineRow(
  items: readonly OutlineItem[],
  visible: readonly number[],
  focus: { relPath: string; fromLine?: number; toLine?: number },
): number | null {
  const line = focus.fromLine || focus.toLine || 0
  let found: number | null = null
  for (const index of visible) {
    const item = items[index]
    if (item.path === focus.relPath && item.line <= line) found = index
  }
  return found
}

/// The headings of a file, with the headings of each file it includes in the include's place (one level deep).
/// `textOf` answers undefined for a file whose text is unknown: it adds nothing.
export function outlineItemsOf(path: string, textOf: (path: string) => string | undefined): OutlineItem[] {
  const items: OutlineItem[] = []
  const headings = (file: string, text: string, followIncludes: boolean) => {
    for (const entry of parseOutlineEntries(text)) {
      if (entry.kind === "heading") items.push({ label: entry.label, depth: entry.depth, line: entry.line, path: file })
      else if (followIncludes) {
        const target = resolveIncludeTarget(path, entry.target)
        const included = target === null ? undefined : textOf(target)
        if (target !== null && included !== undefined) headings(target, included, false)
      }
    }
  }
  const text = textOf(path)
  if (text !== undefined) headings(path, text, true)
  // The shallowest level present is the outline's first: a thesis's chapters, an article's sections.
  const top = Math.min(0, ...items.map((item) => item.depth))
  return top === 0 ? items : items.map((item) => ({ ...item, depth: item.depth - top }))
}

/// The files whose text the outline of `path` needs: the file and those it includes.
export function outlineFilesOf(path: string, text: string | undefined): string[] {
  const files = [path]
  for (const entry of parseOutlineEntries(text ?? "")) {
    const target = entry.kind === "include" ? resolveIncludeTarget(path, entry.target) : null
    if (target !== null) files.push(target)
  }
  return files
}
