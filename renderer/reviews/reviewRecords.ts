// Reviews as the engine sends them and as the Reviews screen shows them. Pure helpers only.
import { droppedFileName } from "../core/bridge/dropBridge"
import { parseDeadline } from "../core/kit/deadlines"

export type EngineReview = {
  review_id: string
  title: string
  status?: string | null
  venue_id?: string | null
  venue_name?: string | null
  due_date?: string | null
  notes?: string | null
}

export type Review = {
  id: string
  title: string
  status: string
  venue?: { id?: string; name: string }
  dueDate?: string
  memo?: string
}

export type ReviewPaper = { paper_id: string; title: string | null }

export type ReviewDraft = { title: string; venueName: string; dueDate: string; pdfPath?: string }

/// `defaultStatus` stands in for an empty status: the first review category when the record is read.
export function toReview(record: EngineReview, defaultStatus: string): Review {
  const review: Review = {
    id: record.review_id,
    title: record.title,
    status: record.status?.trim() ? record.status : defaultStatus,
  }
  if (record.venue_name) review.venue = { id: record.venue_id ?? undefined, name: record.venue_name }
  if (record.due_date != null) review.dueDate = record.due_date
  if (record.notes != null) review.memo = record.notes
  return review
}

/// Replaces the review with the same id, or puts a new one first.
export function takeInReview(list: readonly Review[], review: Review): Review[] {
  return list.some((item) => item.id === review.id)
    ? list.map((item) => (item.id === review.id ? review : item))
    : [review, ...list]
}

/// What is wrong with a typed due date; null when it is blank (no due date) or a real "YYYY-MM-DD" date.
export function dueDateProblem(text: string): string | null {
  const typed = text.trim()
  if (!typed || parseDeadline(typed)) return null
  return /^\d{4}-\d{2}-\d{2}$/.test(typed)
    ? `${typed} is not a date on the calendar.`
    : "Write the due date as YYYY-MM-DD, for example 2026-12-20."
}

/// The body of `POST /v1/reviews` for a draft; blank fields become null.
export function createReviewBody(draft: ReviewDraft, status: string) {
  return {
    title: draft.title.trim(),
    venue_id: null,
    venue_name: draft.venueName.trim() || null,
    status,
    due_date: draft.dueDate.trim() || null,
  }
}

export const paperLabel = (paper: ReviewPaper) => paper.title || droppedFileName(paper.paper_id)

export const isReviewPaper = (value: unknown): value is ReviewPaper =>
  typeof value === "object" && value !== null && typeof (value as ReviewPaper).paper_id === "string"

export const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))
