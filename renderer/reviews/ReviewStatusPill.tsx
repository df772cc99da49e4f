// A review's status as a pill: the Plan's pill and menu over the review categories.
import { reviewCategoryStore } from "../plan/categoryStore"
import { StatusPill } from "../plan/StatusPill"

const REVIEW_PILL = {
  title: (label: string) => `${label} - change status`,
  name: (label: string) => `Review status: ${label}`,
}

export function ReviewStatusPill({ status, onChange }: { status: string; onChange: (status: string) => void }) {
  return <StatusPill status={status} onChange={onChange} store={reviewCategoryStore} describe={REVIEW_PILL} />
}
