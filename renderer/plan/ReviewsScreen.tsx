import { ClipboardCheck } from "lucide-react"
import { EmptyState } from "../core/kit"

/// The Reviews section. Until its schedule lands it says what it will hold.
export function ReviewsScreen(_: { active: boolean }) {
  return (
    <EmptyState
      variant="fill"
      icon={ClipboardCheck}
      title="Reviews"
      body="The peer reviews you owe will be tracked here, with their papers, status and due dates."
    />
  )
}
