import { Sparkle } from "lucide-react"
import { AssistantPanel } from "../assistant/panel/AssistantPanel"
import { TabbedSidePanel } from "../core/kit"
import type { Review } from "./reviewRecords"

/// What the Reviews assistant is told: the open review with its notes and how many PDFs it has, or none.
export function reviewsViewContext(review: Review | null, attachedPdfCount: number) {
  return {
    surface: "reviews",
    review: review
      ? {
          id: review.id,
          title: review.title,
          status: review.status,
          venue: review.venue?.name ?? null,
          dueDate: review.dueDate ?? null,
          memo: review.memo ?? null,
          attachedPdfCount,
        }
      : null,
  }
}

type ReviewsAssistantPanelProps = {
  open: boolean
  onOpenChange: (open: boolean) => void
  review: Review | null
  /// The open review's submissions, whose passages the assistant answers from.
  paperIds: readonly string[]
}

export function ReviewsAssistantPanel({ open, onOpenChange, review, paperIds }: ReviewsAssistantPanelProps) {
  const tabs = [
    {
      id: "ai",
      label: "Agent",
      icon: Sparkle,
      render: () => (
        <AssistantPanel
          page="reviews"
          hideHeader
          onClose={() => onOpenChange(false)}
          contextPaperIds={paperIds}
          getViewContext={() => reviewsViewContext(review, paperIds.length)}
        />
      ),
    },
  ]
  return <TabbedSidePanel open={open} onOpenChange={onOpenChange} tabs={tabs} value="ai" onChange={() => {}} />
}
