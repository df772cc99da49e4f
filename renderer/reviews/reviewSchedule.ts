// When reviews are due: whole local calendar days to the due date, and the timeline's buckets.
import { daysUntilDate } from "../core/kit/deadlines"
import type { Review } from "./reviewRecords"

/// 1 on the day before the due date, 0 on the day itself, -1 from the next midnight; null without a usable date.
export const daysUntilDue = (review: Pick<Review, "dueDate">, now: Date): number | null =>
  review.dueDate === undefined ? null : daysUntilDate(review.dueDate, now)

export type DueBuckets<T> = { now: T[]; week: T[]; later: T[]; noDate: T[] }

/// Due today or overdue, within 7 days, later, and without a date; soonest first, ties in the given order.
export function bucketReviewsByDue<T extends Pick<Review, "dueDate">>(reviews: readonly T[], now: Date): DueBuckets<T> {
  const dated = reviews
    .map((review, index) => ({ review, index, days: daysUntilDue(review, now) }))
    .filter((entry): entry is { review: T; index: number; days: number } => entry.days !== null)
    .sort((a, b) => a.days - b.days || a.index - b.index)
  const pick = (keep: (days: number) => boolean) => dated.filter((e) => keep(e.days)).map((e) => e.review)
  return {
    now: pick((days) => days <= 0),
    week: pick((days) => days >= 1 && days <= 7),
    later: pick((days) => days > 7),
    noDate: reviews.filter((review) => daysUntilDue(review, now) === null),
  }
}
