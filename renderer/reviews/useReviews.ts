// The reviews the user owes and their attached papers, loaded from the engine while the Reviews screen lives.
// Status and due-date changes show at once and reload on failure; notes saves for one review go out one at a
// time, and typed notes stay shown (and unsaved) until the engine has them.
import { useCallback, useEffect, useMemo, useRef, useState } from "react"
import { getLibraryBridge } from "../core/bridge/bridge"
import type { EngineClient } from "../core/engine/engineClient"
import { ENGINE_RECOVERED_EVENT } from "../core/engine/engineConnection"
import { useEngineClient } from "../core/engine/useEngineClient"
import { useEngineStatus } from "../core/engine/useEngineStatus"
import { useOptionalImportQueue } from "../library/ImportQueueProvider"
import { reviewCategoryStore } from "../plan/categoryStore"
import { openReader } from "../core/shell/readerTarget"
import {
  createReviewBody,
  isReviewPaper,
  messageOf,
  takeInReview,
  toReview,
  type EngineReview,
  type Review,
  type ReviewDraft,
  type ReviewPaper,
} from "./reviewRecords"

/// Notes typed but not yet saved: the text, and why its last save failed.
export type UnsavedNotes = { text: string; error: string | null }

export type ReviewsStore = {
  reviews: Review[]
  papersByReview: Record<string, ReviewPaper[]>
  loading: boolean
  error: string | null
  attachingReviewId: string | null
  attachError: string | null
  unsavedNotes: Record<string, UnsavedNotes>
  create: (draft: ReviewDraft) => Promise<Review | null>
  setStatus: (id: string, status: string) => Promise<void>
  setDueDate: (id: string, date: string) => Promise<void>
  clearDueDate: (id: string) => Promise<void>
  /** Rejects when the engine did not take the notes; they stay in `unsavedNotes`. */
  setMemo: (id: string, text: string) => Promise<void>
  attachPdf: (id: string, path: string, title?: string) => Promise<boolean>
  attachFromPicker: (id: string, title?: string) => Promise<boolean>
  openPaper: (paper: ReviewPaper) => Promise<boolean>
  reload: () => void
}

type Loaded = {
  reviews: Review[]
  papersByReview: Record<string, ReviewPaper[]>
  loading: boolean
  error: string | null
}

const readPapers = (list: unknown): ReviewPaper[] => (Array.isArray(list) ? list.filter(isReviewPaper) : [])

export function useReviews(): ReviewsStore {
  const client = useEngineClient()
  const status = useEngineStatus()
  const importQueue = useOptionalImportQueue()
  // The queue is read when an attach reaches it, not when the operations were made.
  const queue = useRef(importQueue)
  queue.current = importQueue
  const queueVersion = importQueue?.version
  const [loaded, setLoaded] = useState<Loaded>({ reviews: [], papersByReview: {}, loading: true, error: null })
  const [attachingReviewId, setAttachingReviewId] = useState<string | null>(null)
  const [attachError, setAttachError] = useState<string | null>(null)
  const [unsavedNotes, setUnsavedNotes] = useState<Record<string, UnsavedNotes>>({})
  const [reloads, setReloads] = useState(0)
  const reload = useCallback(() => setReloads((count) => count + 1), [])
  const notesQueues = useRef(new Map<string, Promise<unknown>>())

  useEffect(() => {
    if (!client) return
    let current = true
    setLoaded((was) => ({ ...was, loading: true, error: null }))
    client.reviews.list().then(
      (records) => {
        if (!current) return
        const reviews = ((records ?? []) as EngineReview[]).map((r) => toReview(r, reviewCategoryStore.getDefaultId()))
        setLoaded({
          reviews,
          papersByReview: Object.fromEntries(reviews.map((review) => [review.id, []])),
          loading: false,
          error: null,
        })
        for (const review of reviews)
          client.reviews.listPapers(review.id).then(
            (papers) => current && setPapers(review.id, readPapers(papers)),
            () => current && setPapers(review.id, []),
          )
      },
      (failure: unknown) => {
        if (current) setLoaded({ reviews: [], papersByReview: {}, loading: false, error: messageOf(failure) })
      },
    )
    return () => {
      current = false
    }
  }, [client, reloads, queueVersion])

  useEffect(() => {
    notesQueues.current = new Map()
  }, [client])

  // What the engine holds may have changed while it was out of reach.
  useEffect(() => {
    window.addEventListener(ENGINE_RECOVERED_EVENT, reload)
    return () => window.removeEventListener(ENGINE_RECOVERED_EVENT, reload)
  }, [reload])

  function setPapers(id: string, papers: ReviewPaper[]) {
    setLoaded((was) => ({ ...was, papersByReview: { ...was.papersByReview, [id]: papers } }))
  }
  const takeIn = (record: EngineReview) => {
    const review = toReview(record, reviewCategoryStore.getDefaultId())
    setLoaded((was) => ({ ...was, reviews: takeInReview(was.reviews, review) }))
    return review
  }
  const fail = (text: string) => {
    setAttachError(text)
    return false
  }
  const change = (id: string, edit: (review: Review) => Review) =>
    setLoaded((was) => ({ ...was, reviews: was.reviews.map((r) => (r.id === id ? edit(r) : r)) }))

  const operations = useMemo(() => {
    const update = async (engine: EngineClient, id: string, body: Record<string, unknown>) => {
      try {
        takeIn((await engine.reviews.update(id, body)) as EngineReview)
      } catch {
        reload() // The engine's own values come back.
      }
    }

    async function attachPdf(id: string, path: string, title?: string) {
      const host = getLibraryBridge()
      if (!client) return fail("Engine is not connected")
      if (!host?.storePdf) return fail("PDF storage is not available")
      setAttachingReviewId(id)
      setAttachError(null)
      try {
        const paper = (await client.reviews.importPaper(id, { file_path: path, title: title ?? null })) as ReviewPaper
        setLoaded((was) => ({
          ...was,
          papersByReview: { ...was.papersByReview, [id]: [paper, ...(was.papersByReview[id] ?? [])] },
        }))
        const stored = await host.storePdf(paper.paper_id, path)
        const job = await client.indexing.paper({ paper_id: paper.paper_id, file_path: stored.path, background: true })
        // The tray says where the PDF went: the review's papers, which the Library does not list.
        queue.current?.trackIndex(job, paper.paper_id, paper.title, true)
        client.reviews.listPapers(id).then(
          (papers) => setPapers(id, readPapers(papers)),
          () => {},
        )
        return true
      } catch (failure) {
        return fail(messageOf(failure))
      } finally {
        setAttachingReviewId(null)
      }
    }

    return {
      async create(draft: ReviewDraft) {
        if (!client || !draft.title.trim()) return null
        try {
          const record = await client.reviews.create(createReviewBody(draft, reviewCategoryStore.getDefaultId()))
          const review = takeIn(record as EngineReview)
          if (draft.pdfPath) void attachPdf(review.id, draft.pdfPath, review.title)
          return review
        } catch (failure) {
          setLoaded((was) => ({ ...was, error: messageOf(failure) }))
          return null
        }
      },
      async setStatus(id: string, statusId: string) {
        if (!client) return
        change(id, (review) => ({ ...review, status: statusId }))
        await update(client, id, { status: statusId })
      },
      async setDueDate(id: string, date: string) {
        if (!client || !date) return
        change(id, (review) => ({ ...review, dueDate: date }))
        await update(client, id, { due_date: date })
      },
      async clearDueDate(id: string) {
        if (!client) return
        change(id, ({ dueDate: _, ...review }) => review)
        await update(client, id, { due_date: null })
      },
      async setMemo(id: string, text: string) {
        if (!client) {
          // Kept, to go to the engine once it is back.
          setUnsavedNotes((was) => ({ ...was, [id]: { text, error: "Engine is not connected" } }))
          throw new Error("Engine is not connected")
        }
        setUnsavedNotes((was) => ({ ...was, [id]: { text, error: null } }))
        // After the previous save for this review, whatever its outcome, so the last text typed is the last stored.
        const previous = notesQueues.current.get(id) ?? Promise.resolve()
        const save = previous.catch(() => {}).then(() => client.reviews.update(id, { notes: text }))
        notesQueues.current.set(id, save)
        const settle = (error: string | null) =>
          setUnsavedNotes((was) => {
            if (was[id]?.text !== text) return was // A newer text is on its way.
            if (error !== null) return { ...was, [id]: { text, error } }
            const { [id]: _, ...rest } = was
            return rest
          })
        try {
          const record = (await save) as EngineReview
          takeIn(record)
          settle(null)
        } catch (failure) {
          settle(messageOf(failure))
          throw failure
        }
      },
      attachPdf,
      async attachFromPicker(id: string, title?: string) {
        const host = getLibraryBridge()
        if (!host?.pickPdfs) return fail("PDF picker is not available")
        try {
          const [path] = await host.pickPdfs("review")
          return path ? attachPdf(id, path, title) : false
        } catch (failure) {
          return fail(messageOf(failure))
        }
      },
      async openPaper(paper: ReviewPaper) {
        if (!client) return false
        try {
          const detail = await client.references.get(paper.paper_id)
          const path: unknown = detail?.files?.[0]?.path
          if (typeof path !== "string" || !path) return fail("PDF is still being indexed")
          openReader({ filePath: path, title: paper.title ?? undefined, paperId: paper.paper_id, review: true })
          return true
        } catch (failure) {
          return fail(messageOf(failure))
        }
      },
    }
  }, [client, reload])

  // Notes an engine never took (it went away meanwhile) go to the one that came back.
  const unsavedNow = useRef(unsavedNotes)
  unsavedNow.current = unsavedNotes
  useEffect(() => {
    for (const [id, notes] of Object.entries(unsavedNow.current))
      if (notes.error !== null) operations.setMemo(id, notes.text).catch(() => {})
  }, [operations])

  // Typed notes win over the list until they are saved, so no reload shows older notes over them.
  const reviews = useMemo(
    () =>
      loaded.reviews.map((review) =>
        unsavedNotes[review.id] ? { ...review, memo: unsavedNotes[review.id].text } : review,
      ),
    [loaded.reviews, unsavedNotes],
  )

  const base = { attachingReviewId, attachError, unsavedNotes, reload, ...operations }
  if (client) return { ...base, ...loaded, reviews }
  return {
    ...base,
    reviews: [],
    papersByReview: {},
    loading: status === "connecting" || status === "warming",
    error: status === "unreachable" ? "Local engine not reachable" : null,
  }
}
