// One review: its due date, the submission's PDFs and the notes.
import { CalendarDays, ExternalLink, FileText, NotebookPen, Paperclip } from "lucide-react"
import { Button, DeadlineBadge } from "../core/kit"
import { formatDateText } from "../core/kit/deadlines"
import { DeadlinePicker } from "../plan/DeadlinePicker"
import { paperLabel, type Review, type ReviewPaper } from "./reviewRecords"
import { daysUntilDue } from "./reviewSchedule"
import { ReviewNotesEditor } from "./ReviewNotesEditor"
import { ReviewStatusPill } from "./ReviewStatusPill"

type ReviewDetailProps = {
  review: Review
  papers: readonly ReviewPaper[]
  attaching: boolean
  /** The attach error, else the list or create error. */
  error: string | null
  notesError: string | null
  onSetStatus: (status: string) => void
  onSetDueDate: (date: string) => void
  onClearDueDate: () => void
  onSaveNotes: (text: string) => Promise<unknown>
  onAttach: () => void
  onOpenPaper: (paper: ReviewPaper) => void
}

export function ReviewDetail({ review, papers, attaching, error, notesError, ...handlers }: ReviewDetailProps) {
  const days = daysUntilDue(review, new Date())
  const dueTitle = review.dueDate ? "Change due date" : "Set due date"
  return (
    <div className="review-detail">
      <header className="review-detail__header">
        <div className="review-detail__heading">
          <div className="review-detail__eyebrow">Review</div>
          <h2 className="review-detail__title">{review.title}</h2>
          <div className="review-detail__meta">
            <span>{review.venue?.name ?? "No venue"}</span>
            {days !== null && <DeadlineBadge days={days} />}
          </div>
        </div>
        <ReviewStatusPill status={review.status} onChange={handlers.onSetStatus} />
      </header>
      <div className="review-detail__cards">
        <section className="review-card review-card--due">
          <h3 className="review-card__title">
            <CalendarDays size={14} aria-hidden /> Due date
          </h3>
          <DeadlinePicker
            className="review-card__due"
            deadline={review.dueDate}
            title={dueTitle}
            onSet={handlers.onSetDueDate}
            onClear={handlers.onClearDueDate}
          >
            {review.dueDate ? formatDateText(review.dueDate) : <span className="review-card__unset">Set due date</span>}
          </DeadlinePicker>
        </section>
        <section className="review-card review-card--pdf">
          <h3 className="review-card__title">
            <FileText size={14} aria-hidden /> Manuscript PDF
          </h3>
          {papers.length === 0 ? (
            <div className="review-card__none">No manuscript PDF attached.</div>
          ) : (
            papers.map((paper) => (
              <div key={paper.paper_id} className="review-paper">
                <FileText size={13} aria-hidden />
                <span className="review-paper__title">{paperLabel(paper)}</span>
                <Button variant="ghost" size="sm" onClick={() => handlers.onOpenPaper(paper)}>
                  <ExternalLink size={12} aria-hidden /> Open
                </Button>
              </div>
            ))
          )}
          {error && (
            <div className="review-card__error" role="alert">
              {error}
            </div>
          )}
          <Button variant="secondary" size="sm" icon={Paperclip} disabled={attaching} onClick={handlers.onAttach}>
            {attaching ? "Attaching..." : papers.length > 0 ? "Attach another PDF" : "Attach PDF"}
          </Button>
        </section>
      </div>
      <section className="review-card review-card--notes">
        <h3 className="review-card__title">
          <NotebookPen size={14} aria-hidden /> Notes
        </h3>
        <ReviewNotesEditor
          value={review.memo ?? ""}
          initialError={notesError}
          onSave={handlers.onSaveNotes}
          label={`Notes of the review “${review.title}”`}
        />
      </section>
    </div>
  )
}
