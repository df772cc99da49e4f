// A review's status as a pill; the menu is the Plan's, over the review categories.
import { ChevronDown } from "lucide-react"
import { useState, type MouseEvent } from "react"
import { pageBox, type Box } from "../core/kit"
import { reviewCategoryStore, useStatusCategories } from "../plan/categoryStore"
import { statusColorIn, statusLabelIn } from "../plan/statusCategories"
import { StatusMenu } from "../plan/StatusPill"

type ReviewStatusPillProps = { status: string; onChange: (status: string) => void }

export function ReviewStatusPill({ status, onChange }: ReviewStatusPillProps) {
  const { categories } = useStatusCategories(reviewCategoryStore)
  const [rect, setRect] = useState<Box | null>(null)
  const label = statusLabelIn(status, categories)
  const open = (event: MouseEvent<HTMLButtonElement>) => {
    event.stopPropagation()
    setRect(pageBox(event.currentTarget.getBoundingClientRect()))
  }
  return (
    <>
      <button
        type="button"
        className="status-pill"
        title={`${label} - change status`}
        aria-label={`Review status: ${label}`}
        onClick={open}
      >
        <span className="status-pill__dot" style={{ background: statusColorIn(status, categories) }} />
        <span className="status-pill__label">{label}</span>
        <ChevronDown size={12} aria-hidden />
      </button>
      {rect && (
        <StatusMenu
          rect={rect}
          current={status}
          categories={categories}
          onPick={(id) => id !== status && onChange(id)}
          onClose={() => setRect(null)}
        />
      )}
    </>
  )
}
