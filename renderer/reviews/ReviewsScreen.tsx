// The Reviews section: every review on the left; the timeline, the table or one review in the centre; the
// assistant about the open review on the right.
import { CalendarClock, ChevronLeft, List } from "lucide-react"
import { AppFrame, Button, SegmentedControl, usePanelLayout } from "../core/kit"
import { afterTypedKeys, keepTypingFocus } from "../core/shell/typedKeys"
import { CategoryManager } from "../plan/CategoryManager"
import { reviewCategoryStore } from "../plan/categoryStore"
import { ScopeChips } from "../plan/ScopeChips"
import { NewReviewDialog } from "./NewReviewDialog"
import { ReviewDetail } from "./ReviewDetail"
import { ReviewList, ReviewTimeline } from "./ReviewRows"
import { ReviewsAssistantPanel } from "./ReviewsAssistantPanel"
import { ReviewsSidebar } from "./ReviewsSidebar"
import { useReviews, type ReviewsStore } from "./useReviews"
import { useReviewsBoard, type ReviewsBoard, type ReviewsView } from "./useReviewsBoard"
import "../plan/plan.css"
import "./reviews.css"

/// The review list's four columns (36rem, reviews.css): the left list folds before any goes.
const REVIEWS_CENTRE_RESERVE_PX = 36 * 16

const VIEWS = [
  { value: "timeline", label: "timeline", title: "timeline", icon: CalendarClock, iconOnly: true },
  { value: "list", label: "list", title: "list", icon: List, iconOnly: true },
] as const

export function ReviewsScreen({ active }: { active: boolean }) {
  const store = useReviews()
  const board = useReviewsBoard(store.reviews, store.create, store.loading)
  const panels = usePanelLayout({ enabled: active })
  const { selected } = board
  // Another review, or Back, takes the notes away: the keys typed before the press land in them first (the press
  // leaves the focus there), and are saved with them.
  const leaveFor = (id: string | null) => void afterTypedKeys().then(() => board.setSelectedId(id))

  const sidebar = (
    <ReviewsSidebar
      open={panels.leftOpen}
      onOpenChange={panels.setLeftOpen}
      reviews={store.reviews}
      now={board.now}
      selectedId={board.selectedId}
      onSelect={leaveFor}
      onNewReview={() => board.setDialogOpen(true)}
    />
  )

  const centerBar = selected ? (
    <div className="reviews-bar">
      <Button variant="ghost" size="sm" icon={ChevronLeft} onMouseDown={keepTypingFocus} onClick={() => leaveFor(null)}>
        Back
      </Button>
    </div>
  ) : (
    <div className="reviews-bar">
      <ScopeChips
        options={board.scopes}
        active={board.effectiveScope}
        onSelect={board.setScope}
        trailing={
          <CategoryManager
            registry={reviewCategoryStore}
            count={board.count}
            onReassign={(from, to) => {
              for (const review of store.reviews) if (review.status === from) void store.setStatus(review.id, to)
            }}
          />
        }
      />
      <SegmentedControl<ReviewsView> value={board.view} onChange={board.setView} options={VIEWS} ariaLabel="View" />
    </div>
  )

  return (
    <AppFrame
      rootClassName="reviews-screen"
      reserve={REVIEWS_CENTRE_RESERVE_PX}
      left={sidebar}
      centerBar={centerBar}
      right={
        <ReviewsAssistantPanel
          open={panels.rightOpen}
          onOpenChange={panels.setRightOpen}
          review={selected}
          paperIds={selected ? (store.papersByReview[selected.id] ?? []).map((paper) => paper.paper_id) : []}
        />
      }
      center={
        <>
          <ReviewsCentre store={store} board={board} />
          {board.dialogOpen && (
            <NewReviewDialog
              error={store.error}
              onCreate={board.createReview}
              onClose={() => board.setDialogOpen(false)}
            />
          )}
        </>
      }
    />
  )
}

function ReviewsCentre({ store, board }: { store: ReviewsStore; board: ReviewsBoard }) {
  const { selected } = board
  if (selected)
    return (
      <ReviewDetail
        key={selected.id}
        review={selected}
        papers={store.papersByReview[selected.id] ?? []}
        attaching={store.attachingReviewId === selected.id}
        error={store.attachError ?? store.error}
        notesError={store.unsavedNotes[selected.id]?.error ?? null}
        onSetStatus={(status) => void store.setStatus(selected.id, status)}
        onSetDueDate={(date) => void store.setDueDate(selected.id, date)}
        onClearDueDate={() => void store.clearDueDate(selected.id)}
        onSaveNotes={(text) => store.setMemo(selected.id, text)}
        onAttach={() => void store.attachFromPicker(selected.id, selected.title)}
        onOpenPaper={(paper) => void store.openPaper(paper)}
      />
    )
  const handlers = {
    onOpen: board.setSelectedId,
    onSetStatus: (id: string, status: string) => void store.setStatus(id, status),
    onSetDueDate: (id: string, date: string) => void store.setDueDate(id, date),
    onClearDueDate: (id: string) => void store.clearDueDate(id),
  }
  return (
    <div className="reviews-centre">
      {store.error && (
        <div className="reviews-centre__error" role="alert">
          <span>{store.error}</span>
          <Button variant="ghost" size="sm" onClick={store.reload}>
            Try again
          </Button>
        </div>
      )}
      {board.view === "timeline" ? (
        <ReviewTimeline reviews={board.shown} {...handlers} />
      ) : (
        <ReviewList reviews={board.shown} {...handlers} />
      )}
    </div>
  )
}
