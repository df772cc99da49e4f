// Page-text geometry shared by the evidence highlight and the document search: where text items sit on a page,
// lines made of them, the page's text with each character's item, and the snippet matcher. Pure: items in,
// rectangles in top-left page points out.

export const LINE_MERGE_TOLERANCE_PT = 3
export const SNIPPET_MIN_CHARS = 6
export const SNIPPET_MIN_WORD_CHARS = 3
export const SNIPPET_MIN_WORD_SHARE = 0.85
export const HIGHLIGHT_PAD_PT = 2

export type PdfRect = { l: number; t: number; r: number; b: number; coord_origin: "TOPLEFT" | "BOTTOMLEFT" }

/** `vertical`: set by a vertical font; the item is then a column whose origin is its top centre. */
export type TextItem = { str: string; transform: number[]; width: number; height: number; vertical?: boolean }

export type ItemRect = PdfRect & { baseline: number }

type TextStyles = Readonly<Record<string, { vertical?: boolean } | undefined>>

/// The items of a page's text content; marked-content markers carry no `str` and are dropped. The content's
/// styles tell which fonts write vertically.
export function toTextItems({ items, styles = {} }: { items: readonly unknown[]; styles?: TextStyles }): TextItem[] {
  const out: TextItem[] = []
  for (const item of items) {
    if (typeof item !== "object" || item === null || !("str" in item) || !("transform" in item)) continue
    const { str, transform, width, height, fontName } = item as TextItem & { fontName?: string }
    const vertical = fontName !== undefined && styles[fontName]?.vertical === true
    out.push(vertical ? { str, transform, width, height, vertical } : { str, transform, width, height })
  }
  return out
}

export function toTopLeftRect(rect: PdfRect, pageHeight: number): PdfRect {
  if (rect.coord_origin !== "BOTTOMLEFT") return rect
  return { l: rect.l, t: pageHeight - rect.b, r: rect.r, b: pageHeight - rect.t, coord_origin: "TOPLEFT" }
}

/// The CSS box of a rectangle on a page drawn at `scale`.
export function pdfRectToBox(rect: PdfRect, scale: number, viewportHeight: number) {
  const pageHeight = viewportHeight / scale
  const top = rect.coord_origin === "BOTTOMLEFT" ? (pageHeight - rect.b) * scale : rect.t * scale
  return { left: rect.l * scale, top, width: (rect.r - rect.l) * scale, height: (rect.b - rect.t) * scale }
}

export function textItemRect(item: TextItem, pageHeight: number): ItemRect | null {
  if (item.str.trim() === "") return null
  if (item.vertical) {
    // Columns group like lines, by their centre; the rightmost, read first, sorts first.
    const centre = item.transform[4]
    const top = pageHeight - item.transform[5]
    const half = item.width / 2
    return {
      l: centre - half,
      r: centre + half,
      t: top,
      b: top + item.height,
      coord_origin: "TOPLEFT",
      baseline: centre,
    }
  }
  const l = item.transform[4]
  const baseline = item.transform[5]
  return {
    l,
    r: l + item.width,
    t: pageHeight - (baseline + item.height),
    b: pageHeight - baseline,
    coord_origin: "TOPLEFT",
    baseline,
  }
}

/// One rectangle per line: items whose baselines lie within 3 points of the line's first item, top line first.
export function mergeRectsByLine(rects: readonly ItemRect[]): PdfRect[] {
  const sorted = [...rects].sort((a, b) => b.baseline - a.baseline)
  const groups: ItemRect[][] = []
  for (const rect of sorted) {
    const group = groups[groups.length - 1]
    if (group && Math.abs(group[0].baseline - rect.baseline) <= LINE_MERGE_TOLERANCE_PT) group.push(rect)
    else groups.push([rect])
  }
  return groups.map((group) => ({
    l: Math.min(...group.map((r) => r.l)),
    t: Math.min(...group.map((r) => r.t)),
    r: Math.max(...group.map((r) => r.r)),
    b: Math.max(...group.map((r) => r.b)),
    coord_origin: "TOPLEFT",
  }))
}

const SOFT_HYPHEN = /\u00ad/g

// Han, kana, Hangul, CJK punctuation and symbols, vertical and compatibility forms, full-width forms: scripts
// written without spaces between words.
const CJK_CLASS =
  "\\u1100-\\u11ff\\u2e80-\\u2fdf\\u3000-\\u33ff\\u3400-\\u4dbf\\u4e00-\\u9fff\\ua960-\\ua97f\\uac00-\\ud7ff" +
  "\\uf900-\\ufaff\\ufe10-\\ufe1f\\ufe30-\\ufe4f\\uff00-\\uffef\\u{20000}-\\u{3ffff}"
const CJK = new RegExp(`^[${CJK_CLASS}]`, "u")
const SPACE_BETWEEN_CJK = new RegExp(`(?<=[${CJK_CLASS}]) (?=[${CJK_CLASS}])`, "gu")

const isCjk = (c: string) => CJK.test(c)

/// The last character of a text, a whole surrogate pair included.
const lastCharOf = (text: string) => (/[\udc00-\udfff]$/.test(text) ? text.slice(-2) : text.slice(-1))

// pdf.js draws the punctuation of a vertical font that is not embedded with its vertical presentation form, and
// reports that form as the text: read the ordinary character the document holds.
const VERTICAL_FORMS = "︐︑︒︓︔︕︖︗︘︙︰︱︲︴︵︶︹︺︻︼︽︾︿﹀﹁﹂﹃﹄﹇﹈"
const ORDINARY_FORMS = "，、。：；！？〖〗…‥—–﹏（）〔〕【】《》〈〉「」『』［］"
const VERTICAL_FORM = /[\ufe10-\ufe19\ufe30-\ufe48]/g
/// Text with pdf.js's vertical presentation forms read as the punctuation the document holds (、 for ︑).
export const withoutVerticalForms = (text: string) =>
  text.replace(VERTICAL_FORM, (c) => ORDINARY_FORMS[VERTICAL_FORMS.indexOf(c)] ?? c)

/// Lower case, one space for any white-space run, no space between two CJK characters.
export function normalizeSearchText(text: string): string {
  return withoutVerticalForms(text.replace(SOFT_HYPHEN, ""))
    .toLowerCase()
    .replace(/\s+/g, " ")
    .trim()
    .replace(SPACE_BETWEEN_CJK, "")
}

export type PageText = { text: string; runOf: number[] }

const isSpace = (c: string) => /\s/.test(c)

// pdf.js itself reads a gap narrower than about a tenth of the font size as no space.
const TOUCHING_GAP_EM = 0.1

/// Two items set one after the other on one line with no visible gap between them: parts of one word, such as
/// the letters of a "LaTeX" logo (raised, lowered and kerned into each other) or a change of font inside a word.
function touching(before: TextItem, after: TextItem): boolean {
  if (before.vertical || after.vertical) return false
  const [a, b] = [before.transform, after.transform]
  if (a[1] !== 0 || b[1] !== 0) return false // Rotated text: left to right no longer means along the line.
  const onOneLine = Math.min(a[5] + before.height, b[5] + after.height) > Math.max(a[5], b[5])
  const gap = b[4] - (a[4] + before.width)
  return onOneLine && b[4] > a[4] && gap <= TOUCHING_GAP_EM * Math.min(before.height, after.height)
}

/// The page's text in lower case with, per character, the index of its item. A word broken at a line end
/// with a hyphen is joined, without the hyphen unless `keepHyphens` (a compound such as "long-term" broken at its
/// own hyphen); items are otherwise separated by one space, except where no space can stand: between two items
/// that touch on their line, and between two CJK characters (the gaps of letter-spaced text that pdf.js reads as
/// spaces are dropped too).
export function buildPageText(items: readonly TextItem[], keepHyphens = false): PageText {
  let text = ""
  const runOf: number[] = []
  let previous: TextItem | null = null
  items.forEach((item, itemIndex) => {
    const str = withoutVerticalForms(item.str.replace(SOFT_HYPHEN, ""))
    if (str === "") return
    if (text !== "" && !isSpace(text[text.length - 1])) {
      const last = text[text.length - 1]
      if (last === "-" || last === "\u2010") {
        if (!keepHyphens) {
          text = text.slice(0, -1)
          runOf.pop()
        }
      } else if (!isSpace(str[0]) && !(previous && touching(previous, item))) {
        text += " "
        runOf.push(itemIndex)
      }
    }
    previous = item
    for (const c of str.toLowerCase()) {
      if (isSpace(c)) {
        if (text === "" || isSpace(text[text.length - 1])) continue
        text += " "
      } else {
        if (isCjk(c) && text.endsWith(" ") && isCjk(lastCharOf(text.slice(0, -1)))) {
          text = text.slice(0, -1)
          runOf.pop()
        }
        text += c
      }
      // A lower-cased character may be longer than one code unit; keep one entry per code unit.
      while (runOf.length < text.length) runOf.push(itemIndex)
    }
  })
  return { text, runOf }
}

/// The line rectangles of the items behind the given character ranges of the page text; blank items give none.
function rectsOfRanges(items: readonly TextItem[], page: PageText, ranges: [number, number][], pageHeight: number) {
  const chosen = new Set<number>()
  for (const [start, end] of ranges) for (let i = start; i < end; i++) chosen.add(page.runOf[i])
  const rects = [...chosen]
    .sort((a, b) => a - b)
    .map((i) => textItemRect(items[i], pageHeight))
    .filter((rect): rect is ItemRect => rect !== null)
  return rects.length === 0 ? [] : mergeRectsByLine(rects)
}

/// Where an evidence snippet stands on the page: exactly, else the words gathered around its longest word.
export function matchSnippetRects(
  items: readonly TextItem[],
  snippet: string,
  pageHeight: number,
): { rects: PdfRect[]; exact: boolean } | null {
  const wanted = normalizeSearchText(snippet)
  if (wanted.length < SNIPPET_MIN_CHARS) return null
  const page = buildPageText(items)
  const exactAt = page.text.indexOf(wanted)
  const ranges: [number, number][] = []
  if (exactAt >= 0) ranges.push([exactAt, exactAt + wanted.length])
  else {
    const words = wanted.split(" ").filter((word) => word.length >= SNIPPET_MIN_WORD_CHARS)
    if (words.length < 2) return null
    const anchor = words.reduce((longest, word) => (word.length > longest.length ? word : longest))
    const anchorAt = page.text.indexOf(anchor)
    if (anchorAt < 0) return null
    const from = Math.max(0, anchorAt - wanted.length)
    const to = Math.min(page.text.length, anchorAt + wanted.length)
    const window = page.text.slice(from, to)
    const present = words.filter((word) => window.includes(word)).length
    if (present < words.length * SNIPPET_MIN_WORD_SHARE) return null
    for (const word of words) {
      const at = page.text.indexOf(word, from)
      if (at >= 0 && at < to) ranges.push([at, at + word.length])
    }
  }
  const rects = rectsOfRanges(items, page, ranges, pageHeight)
  return rects.length === 0 ? null : { rects, exact: exactAt >= 0 }
}

/// Coarse evidence rectangles narrowed to the text items inside them; without such items, the coarse ones.
export function containedItemRects(
  items: readonly TextItem[],
  coarse: readonly PdfRect[],
  pageHeight: number,
): PdfRect[] {
  if (coarse.length === 0) return [...coarse]
  const boxes = coarse.map((rect) => toTopLeftRect(rect, pageHeight))
  const kept: ItemRect[] = []
  for (const item of items) {
    const rect = textItemRect(item, pageHeight)
    if (!rect) continue
    const x = (rect.l + rect.r) / 2
    const y = (rect.t + rect.b) / 2
    const pad = HIGHLIGHT_PAD_PT
    if (boxes.some((box) => x >= box.l - pad && x <= box.r + pad && y >= box.t - pad && y <= box.b + pad))
      kept.push(rect)
  }
  return kept.length === 0 ? [...coarse] : mergeRectsByLine(kept)
}

/// Every occurrence of a query in the page text, one list of line rectangles each; occurrences do not overlap.
/// A query that holds a hyphen is looked for in the text that keeps the hyphens at line ends.
export function findTextMatchesInItems(items: readonly TextItem[], query: string, pageHeight: number): PdfRect[][] {
  const wanted = normalizeSearchText(query)
  if (wanted === "") return []
  const page = buildPageText(items, /[-\u2010]/.test(wanted))
  const matches: PdfRect[][] = []
  let at = page.text.indexOf(wanted)
  while (at >= 0) {
    const rects = rectsOfRanges(items, page, [[at, at + wanted.length]], pageHeight)
    if (rects.length > 0) matches.push(rects)
    at = page.text.indexOf(wanted, at + wanted.length)
  }
  return matches
}
