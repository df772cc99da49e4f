import { act, renderHook } from "@testing-library/react"
import { describe, expect, it } from "vitest"
import type { Review } from "./reviewRecords"
import { reviewsViewContext } from "./ReviewsAssistantPanel"
import { useReviewsBoard } from "./useReviewsBoard"

const review = (id: string, status: string): Review => ({ id, title: id.toUpperCase(), status })

describe("useReviewsBoard", () => {
  it("opens a created review under All, keeps the dialog open when none came back, and closes a vanished one", async () => {
    let next: Review | null = review("new", "todo")
    const create = async () => next
    const { result, rerender } = renderHook(({ reviews }) => useReviewsBoard(reviews, create), {
      initialProps: { reviews: [review("a", "todo"), review("b", "doing")] },
    })
    act(() => result.current.setScope("doing"))
    expect(result.current.shown.map((r) => r.id)).toEqual(["b"])
    expect(result.current.scopes.map((s) => [s.value, s.count])).toEqual([
      ["all", 2],
      ["todo", 1],
      ["doing", 1],
      ["done", 0],
    ])

    act(() => result.current.setDialogOpen(true))
    next = null
    await act(() => result.current.createReview({ title: "x", venueName: "", dueDate: "" }))
    expect(result.current).toMatchObject({ dialogOpen: true, selectedId: null, scope: "doing" })

    next = review("new", "todo")
    rerender({ reviews: [next, review("a", "todo"), review("b", "doing")] })
    await act(() => result.current.createReview({ title: "New", venueName: "", dueDate: "" }))
    expect(result.current).toMatchObject({ dialogOpen: false, selectedId: "new", scope: "all" })
    expect(result.current.selected?.title).toBe("NEW")

    rerender({ reviews: [review("a", "todo")] })
    expect(result.current.selectedId).toBeNull()
  })

  it("keeps the open review while the list is on its way, and closes it once a list comes without it", () => {
    const create = async () => null
    const { result, rerender } = renderHook(({ reviews, loading }) => useReviewsBoard(reviews, create, loading), {
      initialProps: { reviews: [review("a", "todo")], loading: false },
    })
    act(() => result.current.setSelectedId("a"))
    rerender({ reviews: [], loading: true })
    expect(result.current).toMatchObject({ selectedId: "a", selected: null })
    rerender({ reviews: [review("a", "todo")], loading: false })
    expect(result.current.selected?.id).toBe("a")
    rerender({ reviews: [], loading: false })
    expect(result.current.selectedId).toBeNull()
  })

  it("tells the assistant about the open review and its PDFs, or about none", () => {
    const open = { ...review("r1", "doing"), venue: { name: "ICML" }, dueDate: "2030-01-01", memo: "Strong" }
    expect(reviewsViewContext(open, 2)).toEqual({
      surface: "reviews",
      review: {
        id: "r1",
        title: "R1",
        status: "doing",
        venue: "ICML",
        dueDate: "2030-01-01",
        memo: "Strong",
        attachedPdfCount: 2,
      },
    })
    expect(reviewsViewContext(review("r2", "todo"), 0).review).toMatchObject({ venue: null, dueDate: null, memo: null })
    expect(reviewsViewContext(null, 0)).toEqual({ surface: "reviews", review: null })
  })
})
