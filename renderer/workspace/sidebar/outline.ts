import { outlineLabel } from "../manuscript/headingTitles"
import { parseOutlineEntries, resolveIncludeTarget, type HeadingKind, type Matter } from "../manuscript/manuscriptLines"

// The outline's numbers, the rows left visible by collapsed sections, and the row the assistant is reading.

export type OutlineItem = {
  label: string
  depth: number
  line: number
  path: string
  heading?: HeadingKind
  /** False for a starred heading, \addchap and kin, and a chapter of the front or back matter. */
  numbered?: boolean
  /** After \appendix: its top level is lettered A, B, … */
  appendix?: boolean
  /** False for a heading the PDF's outline leaves out (deeper than the tocdepth the document sets): not shown, yet
   * it counts for the numbers and for the index of the heading the continuous view reports. */
  listed?: boolean
}
export type OutlineNumber = { number: string; hasChildren: boolean }

export const outlineKey = (item: Pick<OutlineItem, "path" | "line">) => item.path + ":" + item.line

const ROMAN: [number, string][] = [
  [10, "X"],
  [9, "IX"],
  [5, "V"],
  [4, "IV"],
  [1, "I"],
]
const roman = (n: number) =>
  ROMAN.reduce((text, [value, digits]) => {
    for (; n >= value; n -= value) text += digits
    return text
  }, "")
const letter = (n: number): string =>
  n < 1 ? "" : letter(Math.floor((n - 1) / 26)) + String.fromCharCode(65 + ((n - 1) % 26))

/// The numbers the PDF gives: 1, 1.1, 1.2, 1.2.1, 2 … below the parts, which count apart in Roman numerals;
/// unnumbered headings get none and count nothing; from the appendix on the top level starts again at A. A level
/// skipped counts 0, as LaTeX prints it (1.0.1); deeper levels restart under a new item. An item has children when
/// the next item listed is deeper.
export function numberOutline(items: readonly OutlineItem[]): OutlineNumber[] {
  const numbered = items.filter((item) => item.numbered !== false && item.heading !== "part")
  const top = numbered.length > 0 ? Math.min(...numbered.map((item) => item.depth)) : 0
  const counters: number[] = []
  let parts = 0
  let lettered = false
  // The depth of the next item listed after each item.
  const nextDepth: (number | undefined)[] = []
  for (let index = items.length - 1, depth: number | undefined; index >= 0; index--) {
    nextDepth[index] = depth
    if (items[index].listed !== false) depth = items[index].depth
  }
  return items.map((item, index) => {
    const hasChildren = (nextDepth[index] ?? -Infinity) > item.depth
    if (item.numbered === false) return { number: "", hasChildren }
    if (item.heading === "part") return { number: roman(++parts), hasChildren }
    const level = Math.max(0, item.depth - top)
    if (item.appendix && !lettered && level === 0) {
      lettered = true
      counters.length = 0
    }
    while (counters.length < level) counters.push(0)
    counters.length = level + 1
    counters[level] = (counters[level] ?? 0) + 1
    const shown = counters.map((n, i) => (i === 0 && lettered ? letter(n) : String(n)))
    return { number: shown.join("."), hasChildren }
  })
}

/// Indexes of the items listed and not hidden under a collapsed section.
export function visibleOutlineRows(
  items: readonly OutlineItem[],
  numbers: readonly OutlineNumber[],
  collapsed: ReadonlySet<string>,
): number[] {
  const shown: number[] = []
  let hideDeeperThan: number | null = null
  items.forEach((item, index) => {
    if (item.listed === false) return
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

// Classes whose sectioning starts at chapters: they number down to subsections unless told otherwise.
const CHAPTER_CLASSES = new Set(["report", "book", "scrreprt", "scrbook", "memoir"])
// LaTeX's levels, which secnumdepth and tocdepth count in; a part's depends on the class.
const LEVELS: Record<string, number> = {
  chapter: 0,
  section: 1,
  subsection: 2,
  subsubsection: 3,
  paragraph: 4,
  subparagraph: 5,
  // memoir's \setsecnumdepth{all} and {none}.
  all: 1000,
  none: -1000,
}
const levelOf = (heading: string, chapters: boolean) =>
  heading === "part" ? (chapters ? -1 : 0) : heading === "book" ? -2 : LEVELS[heading]

/// A depth counter's value as the document sets it (a number, or memoir's level name); undefined for one that
/// cannot be read (a macro, an expression).
function depthValue(value: string, chapters: boolean): number | undefined {
  if (/^[+-]?\d+$/.test(value)) return Number(value)
  return /^[a-z]+$/.test(value) ? levelOf(value, chapters) : undefined
}

type Found = { item: OutlineItem; numbered: boolean; secnumdepth?: string; tocdepth?: string }

/// The headings of a file, with the headings of each file it includes in the include's place, however deeply
/// nested, as TeX reads them. A file already on the chain of includes adds nothing (a cycle stops there).
/// `textOf` answers undefined for a file whose text is unknown: it adds nothing.
/// Numbered are the headings the PDF numbers: not starred, not a chapter of the front or back matter, and no
/// deeper than `secnumdepth` where the heading stands (2 for classes with chapters, else 3, unless the document
/// sets it). Listed are those no deeper than the `tocdepth` the document sets, with a title left after the
/// document's own macros are expanded.
export function outlineItemsOf(path: string, textOf: (path: string) => string | undefined): OutlineItem[] {
  const found: Found[] = []
  // The matter, the depths and the macros carry on through the included files, in reading order.
  let matter: Matter = "main"
  let appendix = false
  let documentClass: string | undefined
  const depths: { secnumdepth?: string; tocdepth?: string } = {}
  const macros = new Map<string, string>()
  const headings = (file: string, text: string, chain: readonly string[]) => {
    for (const entry of parseOutlineEntries(text)) {
      if (entry.kind === "matter") {
        matter = entry.matter
        appendix ||= entry.matter === "appendix"
      } else if (entry.kind === "class") {
        documentClass ??= entry.name
      } else if (entry.kind === "depth") {
        depths[entry.counter] = entry.value
      } else if (entry.kind === "macro") {
        if (entry.body === null) macros.delete(entry.name)
        else if (!entry.provided || !macros.has(entry.name)) macros.set(entry.name, entry.body)
      } else if (entry.kind === "heading") {
        const { depth, line, heading } = entry
        const label = macros.size === 0 ? entry.label : outlineLabel(entry.title, macros)
        const outOfMain = (matter === "front" || matter === "back") && heading === "chapter"
        found.push({
          item: { label, depth, line, path: file, heading, numbered: false, appendix },
          numbered: entry.numbered && !outOfMain,
          ...depths,
        })
      } else {
        const target = resolveIncludeTarget(path, entry.target)
        const included = target === null || chain.includes(target) ? undefined : textOf(target)
        if (target !== null && included !== undefined) headings(target, included, [...chain, target])
      }
    }
  }
  const text = textOf(path)
  if (text !== undefined) headings(path, text, [path])

  const chapters = CHAPTER_CLASSES.has(documentClass ?? "") || found.some(({ item }) => item.heading === "chapter")
  const defaultSecnumdepth = chapters ? 2 : 3
  const items = found.map(({ item, numbered, secnumdepth, tocdepth }) => {
    const level = levelOf(item.heading!, chapters)
    const numberedTo = secnumdepth === undefined ? undefined : depthValue(secnumdepth, chapters)
    const listedTo = tocdepth === undefined ? undefined : depthValue(tocdepth, chapters)
    return {
      ...item,
      numbered: numbered && level <= (numberedTo ?? defaultSecnumdepth),
      listed: item.label !== "" && level <= (listedTo ?? Infinity),
    }
  })
  // The shallowest level present is the outline's first: a thesis's chapters, an article's sections.
  const top = Math.min(0, ...items.map((item) => item.depth))
  return top === 0 ? items : items.map((item) => ({ ...item, depth: item.depth - top }))
}

/// The files whose text the outline of `path` needs: the file and those it includes, however deeply, as far as
/// their texts are known.
export function outlineFilesOf(path: string, textOf: (path: string) => string | undefined): string[] {
  const files = [path]
  for (let i = 0; i < files.length; i++) {
    for (const entry of parseOutlineEntries(textOf(files[i]) ?? "")) {
      const target = entry.kind === "include" ? resolveIncludeTarget(path, entry.target) : null
      if (target !== null && !files.includes(target)) files.push(target)
    }
  }
  return files
}
