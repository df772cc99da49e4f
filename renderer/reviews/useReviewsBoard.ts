// The Reviews screen's own state: the status scope, the open review, the view and the new-review dialog.
import { useEffect, useMemo, useState } from "react"
import { reviewCategoryStore, useStatusCategories } from "../plan/categoryStore"
import { effectiveScopeOf } from "../plan/usePlanView"
import type { Review, ReviewDraft } from "./reviewRecords"

export type ReviewsView = "timeline" | "list"

/// `loading`: the list is on its way (the engine starting or restarting), so a review missing from it has not gone.
export function useReviewsBoard(
  reviews: readonly Review[],
  create: (draft: ReviewDraft) => Promise<Review | null>,
  loading = false,
) {
  const { categories } = useStatusCategories(reviewCategoryStore)
  const [scope, setScope] = useState("all")
  const [selectedId, setSelectedId] = useState<string | null>(null)
  const [view, setView] = useState<ReviewsView>("timeline")
  const [dialogOpen, setDialogOpen] = useState(false)
  // The side list counts days from the time the screen mounted.
  const [now] = useState(() => new Date())
  const effectiveScope = effectiveScopeOf(scope, categories)
  const selected = reviews.find((review) => review.id === selectedId) ?? null

  // An engine restart empties the list for a moment: the review open then comes back open, with its notes.
  useEffect(() => {
    if (selectedId !== null && !selected && !loading) setSelectedId(null)
  }, [selectedId, selected, loading])

  const shown = useMemo(
    () => (effectiveScope === "all" ? [...reviews] : reviews.filter((review) => review.status === effectiveScope)),
    [reviews, effectiveScope],
  )
  const count = (value: string) =>
    value === "all" ? reviews.length : reviews.filter((review) => review.status === value).length
  const scopes = [
    { label: "All", value: "all", count: count("all") },
    ...categories.map((category) => ({ label: category.label, value: category.id, count: count(category.id) })),
  ]

  const createReview = async (draft: ReviewDraft) => {
    const review = await create(draft)
    if (review) {
      setSelectedId(review.id)
      setScope("all")
      setDialogOpen(false)
    }
    return review
  }

  return {
    categories,
    scope,
    setScope,
    effectiveScope,
    scopes,
    shown,
    count,
    selectedId,
    setSelectedId,
    selected,
    view,
    setView,
    dialogOpen,
    setDialogOpen,
    createReview,
    now,
  }
}

export type ReviewsBoard = ReturnType<typeof useReviewsBoard>
