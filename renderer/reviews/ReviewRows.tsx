// The centre's two views of the shown reviews: a timeline grouped by due date, and a table.
import { CalendarDays } from "lucide-react"
import { useRef } from "react"
import { DeadlineBadge, EmptyState } from "../core/kit"
import { DeadlinePicker } from "../plan/DeadlinePicker"
import { useStatusColumnWidth } from "../plan/StatusPill"
import { VenueName } from "../venues/VenueName"
import type { Review } from "./reviewRecords"
import { bucketReviewsByDue, daysUntilDue } from "./reviewSchedule"
import { ReviewStatusPill } from "./ReviewStatusPill"

export type ReviewRowHandlers = {
  onOpen: (id: string) => void
  onSetStatus: (id: string, status: string) => void
  onSetDueDate: (id: string, date: string) => void
  onClearDueDate: (id: string) => void
}

type ReviewRowsProps = ReviewRowHandlers & { reviews: readonly Review[] }

const BUCKETS = [
  { key: "now", label: "Now", color: "var(--color-error)" },
  { key: "week", label: "This week", color: "var(--text-tertiary)" },
  { key: "later", label: "Later", color: "var(--text-tertiary)" },
  { key: "noDate", label: "No date", color: "var(--text-tertiary)" },
] as const

const NoReviews = () => <EmptyState title="No reviews in this filter." />

export function ReviewTimeline({ reviews, ...handlers }: ReviewRowsProps) {
  if (reviews.length === 0) return <NoReviews />
  const now = new Date()
  const buckets = bucketReviewsByDue(reviews, now)
  return (
    <div className="review-timeline">
      {BUCKETS.filter(({ key }) => buckets[key].length > 0).map(({ key, label, color }) => (
        <section key={key} className="review-timeline__bucket" aria-label={label}>
          <h3 className="review-timeline__head" style={{ color }}>
            <span className="review-timeline__dot" style={{ background: color }} />
            {label}
            <span className="review-timeline__count">[{buckets[key].length}]</span>
          </h3>
          {buckets[key].map((review) => (
            <div
              key={review.id}
              className="review-timeline__row"
              role="button"
              tabIndex={0}
              title="Open this review"
              onClick={() => handlers.onOpen(review.id)}
              onKeyDown={(event) => {
                if (event.target === event.currentTarget && event.key === "Enter") handlers.onOpen(review.id)
              }}
            >
              <ReviewStatusPill status={review.status} onChange={(status) => handlers.onSetStatus(review.id, status)} />
              <span className="review-row__title">{review.title}</span>
              <span className="review-row__venue">
                <ReviewVenue review={review} />
              </span>
              <DueDateControl review={review} now={now} {...handlers} />
            </div>
          ))}
        </section>
      ))}
    </div>
  )
}

export function ReviewList({ reviews, ...handlers }: ReviewRowsProps) {
  const now = new Date()
  const table = useRef<HTMLDivElement>(null)
  useStatusColumnWidth(table, reviews)
  return (
    <div ref={table} className="review-list" role="table" aria-label="Reviews">
      <div className="review-list__row review-list__row--head" role="row">
        <span role="columnheader">Submission</span>
        <span role="columnheader" className="review-list__venue">
          Venue
        </span>
        <span role="columnheader" className="review-list__status">
          Status
        </span>
        <span role="columnheader" className="review-list__due">
          Due
        </span>
      </div>
      {reviews.length === 0 && <NoReviews />}
      {reviews.map((review) => (
        <div key={review.id} className="review-list__row" role="row" onClick={() => handlers.onOpen(review.id)}>
          <span role="cell" className="review-row__title">
            {review.title}
          </span>
          <span role="cell" className="review-row__venue review-list__venue">
            <ReviewVenue review={review} />
          </span>
          <span role="cell" className="review-list__status">
            <ReviewStatusPill status={review.status} onChange={(status) => handlers.onSetStatus(review.id, status)} />
          </span>
          <span role="cell" className="review-list__due">
            <DueDateControl review={review} now={now} {...handlers} />
          </span>
        </div>
      ))}
    </div>
  )
}

const ReviewVenue = ({ review }: { review: Review }) =>
  review.venue ? <VenueName name={review.venue.name} /> : <>No venue</>

type DueDateControlProps = Pick<ReviewRowHandlers, "onSetDueDate" | "onClearDueDate"> & { review: Review; now: Date }

function DueDateControl({ review, now, onSetDueDate, onClearDueDate }: DueDateControlProps) {
  const days = daysUntilDue(review, now)
  return (
    <DeadlinePicker
      className="review-row__due"
      deadline={review.dueDate}
      title={review.dueDate ? "Change due date" : "Set due date"}
      onSet={(date) => onSetDueDate(review.id, date)}
      onClear={() => onClearDueDate(review.id)}
    >
      {days !== null ? (
        <DeadlineBadge days={days} />
      ) : (
        <span className="review-row__unset">
          <CalendarDays size={12} aria-hidden /> due
        </span>
      )}
    </DeadlinePicker>
  )
}
