// Every review, whatever the centre's scope, with its day badge counted from when the screen mounted.
import { ClipboardCheck, Plus } from "lucide-react"
import { keepTypingFocus } from "../core/shell/typedKeys"
import { Button, DeadlineBadge, EmptyRow, SelectableRow, SidePanel } from "../core/kit"
import type { Review } from "./reviewRecords"
import { daysUntilDue } from "./reviewSchedule"

type ReviewsSidebarProps = {
  open: boolean
  onOpenChange: (open: boolean) => void
  reviews: readonly Review[]
  now: Date
  selectedId: string | null
  onSelect: (id: string) => void
  onNewReview: () => void
}

export function ReviewsSidebar({ reviews, now, selectedId, onSelect, onNewReview, ...panel }: ReviewsSidebarProps) {
  return (
    <SidePanel
      side="left"
      {...panel}
      header={
        <span className="reviews-sidebar__title">
          <ClipboardCheck size={15} strokeWidth={1.8} aria-hidden /> Reviews
        </span>
      }
      footer={
        <Button variant="secondary" size="sm" icon={Plus} onClick={onNewReview}>
          New review
        </Button>
      }
    >
      {reviews.length === 0 ? (
        <EmptyRow>No reviews yet</EmptyRow>
      ) : (
        // A press leaves the focus where the user was typing, so the keys still on their way reach the notes.
        <div className="reviews-sidebar__rows" onMouseDown={keepTypingFocus}>
          {reviews.map((review) => {
            const days = daysUntilDue(review, now)
            return (
              <SelectableRow
                key={review.id}
                selected={selectedId === review.id}
                onClick={() => onSelect(review.id)}
                trailing={days !== null ? <DeadlineBadge days={days} /> : undefined}
              >
                {review.title}
              </SelectableRow>
            )
          })}
        </div>
      )}
    </SidePanel>
  )
}
