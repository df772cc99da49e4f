// What the user sees, as the screen describes it, cleaned into the `AppViewContext` the assistant may read:
// known members only, texts cut, empty values, empty lists and empty objects left out.
import { truncateForContext } from "../contextText"

export type AppViewContext = { surface: "workspace" | "pdf" | "plan" | "references" | "reviews" } & Record<
  string,
  unknown
>

const SURFACES = new Set(["workspace", "pdf", "plan", "references", "reviews"])
const TEXT_LIMIT = 2000
const LONG_TEXT_LIMIT = 1200

type Raw = Record<string, unknown>
const isObject = (value: unknown): value is Raw => typeof value === "object" && value !== null && !Array.isArray(value)

const text = (value: unknown, limit = TEXT_LIMIT) => {
  if (typeof value !== "string") return undefined
  const cut = truncateForContext(value, limit)
  return cut === "" ? undefined : cut
}
const number = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : undefined)
const flag = (value: unknown) => (typeof value === "boolean" ? value : undefined)

/// Drops undefined members; an object left empty is undefined.
function compact(record: Record<string, unknown>): Raw | undefined {
  const out: Raw = {}
  for (const [key, value] of Object.entries(record)) if (value !== undefined) out[key] = value
  return Object.keys(out).length === 0 ? undefined : out
}

const nested = (value: unknown, build: (raw: Raw) => Raw | undefined) => (isObject(value) ? build(value) : undefined)

function textList(value: unknown, max: number) {
  if (!Array.isArray(value)) return undefined
  const items = value.map((item) => text(item)).filter((item): item is string => item !== undefined)
  return items.length === 0 ? undefined : items.slice(0, max)
}

/// All numbers present and finite, else the whole record is left out.
function numbers(value: unknown, keys: string[], extra: (raw: Raw) => Raw = () => ({})) {
  if (!isObject(value)) return undefined
  const out: Raw = {}
  for (const key of keys) {
    const n = number(value[key])
    if (n === undefined) return undefined
    out[key] = n
  }
  return compact({ ...out, ...extra(value) })
}

const manuscript = (raw: Raw) =>
  compact({
    id: text(raw.id),
    title: text(raw.title),
    root: text(raw.root),
    status: text(raw.status),
    venue: text(raw.venue),
    deadline: text(raw.deadline),
  })

const PREVIEW_KINDS = new Set(["compiled-pdf", "markdown", "compile-log", "none"])

const preview = (raw: Raw) =>
  typeof raw.open !== "boolean"
    ? undefined
    : compact({
        open: raw.open,
        kind: typeof raw.kind === "string" && PREVIEW_KINDS.has(raw.kind) ? raw.kind : undefined,
        paneView: text(raw.paneView),
        compileError: text(raw.compileError),
      })

const workspace = (raw: Raw) =>
  compact({
    root: text(raw.root),
    name: text(raw.name),
    activePath: text(raw.activePath),
    activeTabKind: text(raw.activeTabKind),
    selectedMainTexPath: text(raw.selectedMainTexPath),
    dirtyPaths: textList(raw.dirtyPaths, 20),
    leftPanel: text(raw.leftPanel),
    preview: nested(raw.preview, preview),
  })

const editor = (raw: Raw) =>
  compact({
    relPath: text(raw.relPath),
    dirty: flag(raw.dirty),
    cursor: numbers(raw.cursor, ["line", "column"]),
    selection: numbers(raw.selection, ["fromLine", "toLine", "chars"], (s) => ({
      text: text(s.text, LONG_TEXT_LIMIT),
    })),
    visibleRange: numbers(raw.visibleRange, ["fromLine", "toLine"]),
  })

function pdf(raw: Raw) {
  const filePath = text(raw.filePath)
  const title = text(raw.title)
  if (filePath === undefined || title === undefined) return undefined
  return compact({
    filePath,
    title,
    paperId: text(raw.paperId),
    page: number(raw.page),
    pageCount: number(raw.pageCount),
    translated: flag(raw.translated),
    sourceTitle: text(raw.sourceTitle),
  })
}

const selectedPaper = (raw: Raw) =>
  compact({
    id: text(raw.id),
    title: text(raw.title),
    authors: text(raw.authors) ?? textList(raw.authors, 50),
    year: number(raw.year) ?? text(raw.year),
    venue: text(raw.venue),
    citekey: text(raw.citekey),
    hasPdf: flag(raw.hasPdf),
  })

const references = (raw: Raw) =>
  compact({
    selectedIds: textList(raw.selectedIds, 50),
    selectedPaper: nested(raw.selectedPaper, selectedPaper),
    selectionCount: number(raw.selectionCount),
  })

const review = (raw: Raw) =>
  compact({
    id: text(raw.id),
    title: text(raw.title),
    status: text(raw.status),
    venue: text(raw.venue),
    dueDate: text(raw.dueDate),
    memo: text(raw.memo, LONG_TEXT_LIMIT),
    attachedPdfCount: number(raw.attachedPdfCount),
  })

/// The cleaned context, or null when the screen gave none or an unknown surface.
export function sanitizeViewContext(raw: unknown): AppViewContext | null {
  if (!isObject(raw) || typeof raw.surface !== "string" || !SURFACES.has(raw.surface)) return null
  const context = compact({
    surface: raw.surface,
    appTab: nested(raw.appTab, (tab) => compact({ kind: text(tab.kind), title: text(tab.title) })),
    currentManuscript: nested(raw.currentManuscript, manuscript),
    workspace: nested(raw.workspace, workspace),
    editor: nested(raw.editor, editor),
    pdf: nested(raw.pdf, pdf),
    references: nested(raw.references, references),
    review: nested(raw.review, review),
  })
  return context as AppViewContext
}
