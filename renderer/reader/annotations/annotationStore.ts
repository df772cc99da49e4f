// A paper's highlights and notes, updated optimistically and reconciled by id with the engine's answers:
// a creation shows at once under a temporary id, a deletion leaves at once and comes back at the end if refused.
import type { PdfRect } from "../pdf/pageText"

export const HIGHLIGHT_COLOR = "#FDE047"
export const PENDING_ANNOTATION_PREFIX = "pending-annotation-"

export type PaperAnnotation = {
  annotation_id: string
  paper_id: string
  page_no: number
  rects: PdfRect[]
  quoted_text: string
  note_text: string
  color: string
}

export type NewAnnotation = {
  page_no: number
  rects: PdfRect[]
  quoted_text: string
  note_text?: string
  color?: string
}

/// The engine calls the store makes (the engine client's `annotations` area).
export type AnnotationClient = {
  forPaper(paperId: string): Promise<unknown[] | undefined>
  create(paperId: string, body: unknown): Promise<unknown>
  update(id: string, body: unknown): Promise<unknown>
  delete(id: string): Promise<unknown>
}

export type AnnotationState = { annotations: PaperAnnotation[]; loading: boolean; error: string | null }

export const isPendingAnnotation = (id: string) => id.startsWith(PENDING_ANNOTATION_PREFIX)

const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error))

/// An engine record as the reader uses it; a missing colour reads as the highlight colour.
export function toPaperAnnotation(record: any): PaperAnnotation {
  return {
    annotation_id: String(record?.annotation_id ?? ""),
    paper_id: String(record?.paper_id ?? ""),
    page_no: Number(record?.page_no) || 1,
    rects: Array.isArray(record?.rects) ? record.rects : [],
    quoted_text: typeof record?.quoted_text === "string" ? record.quoted_text : "",
    note_text: typeof record?.note_text === "string" ? record.note_text : "",
    color: typeof record?.color === "string" && record.color !== "" ? record.color : HIGHLIGHT_COLOR,
  }
}

/// Each page's annotations in list order.
export function annotationsByPage(annotations: readonly PaperAnnotation[]): Map<number, PaperAnnotation[]> {
  const pages = new Map<number, PaperAnnotation[]>()
  for (const annotation of annotations) {
    const list = pages.get(annotation.page_no)
    if (list) list.push(annotation)
    else pages.set(annotation.page_no, [annotation])
  }
  return pages
}

// Module-wide so that two readers of one paper never share a temporary id.
let pendingCounter = 0

export type AnnotationStore = ReturnType<typeof createAnnotationStore>

/// The store of one paper; without a client or a paper id it stays empty and makes no call.
export function createAnnotationStore(client: AnnotationClient | null, paperId: string | null) {
  let state: AnnotationState = { annotations: [], loading: false, error: null }
  let active = true
  const listeners = new Set<() => void>()
  const set = (next: Partial<AnnotationState>) => {
    if (!active) return
    state = { ...state, ...next }
    for (const listener of [...listeners]) listener()
  }
  const replace = (id: string, record: PaperAnnotation) =>
    state.annotations.map((annotation) => (annotation.annotation_id === id ? record : annotation))
  const without = (id: string) => state.annotations.filter((annotation) => annotation.annotation_id !== id)

  async function load() {
    if (!client || !paperId) return
    set({ loading: true, error: null })
    try {
      const records = await client.forPaper(paperId)
      set({ annotations: (records ?? []).map(toPaperAnnotation), loading: false })
    } catch (error) {
      set({ error: failureText(error), loading: false })
    }
  }

  async function create(input: NewAnnotation): Promise<PaperAnnotation | null> {
    if (!client || !paperId) return null
    const pendingId = PENDING_ANNOTATION_PREFIX + ++pendingCounter
    const body = {
      page_no: input.page_no,
      rects: input.rects,
      quoted_text: input.quoted_text,
      note_text: input.note_text ?? "",
      color: input.color ?? HIGHLIGHT_COLOR,
    }
    set({ annotations: [...state.annotations, { annotation_id: pendingId, paper_id: paperId, ...body }] })
    try {
      const created = toPaperAnnotation(await client.create(paperId, body))
      set({ annotations: replace(pendingId, created) })
      return created
    } catch (error) {
      set({ annotations: without(pendingId), error: failureText(error) })
      return null
    }
  }

  /// Rejects, once the store shows why, when the engine refused.
  async function update(id: string, patch: { note_text: string }): Promise<void> {
    if (!client) return
    try {
      const updated = toPaperAnnotation(await client.update(id, patch))
      set({ annotations: replace(id, updated) })
    } catch (error) {
      set({ error: failureText(error) })
      throw error
    }
  }

  async function remove(id: string): Promise<void> {
    if (!client || isPendingAnnotation(id)) return
    const removed = state.annotations.find((annotation) => annotation.annotation_id === id)
    if (!removed) return
    set({ annotations: without(id) })
    try {
      await client.delete(id)
    } catch (error) {
      const back = state.annotations.some((annotation) => annotation.annotation_id === id)
      set({ annotations: back ? state.annotations : [...state.annotations, removed], error: failureText(error) })
    }
  }

  return {
    get: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener)
      return () => void listeners.delete(listener)
    },
    /// Loads the list; until the returned stop runs. After it, answers change nothing.
    start() {
      active = true
      void load()
      return () => void (active = false)
    },
    create,
    update,
    remove,
  }
}
