import { CalendarRange } from "lucide-react"
import { EmptyState } from "../core/kit"
import type { Manuscript, VenueLink } from "./manuscriptRecords"

export type PlanScreenProps = {
  active: boolean
  manuscripts: Manuscript[]
  activity: unknown
  loading: boolean
  error: string | null
  onNewManuscript: (name: string, baseDir?: string) => void
  onOpenInWorkspace: (manuscript: Manuscript) => void
  onNavVenues: (query?: string) => void
  onSetStatus: (id: string, status: string) => void
  onSetDeadline: (id: string, deadline: string) => void
  onSetVenue: (id: string, venue: VenueLink) => void
  onSetVenueByAI: (manuscript: Manuscript) => void
  onClearVenue: (id: string) => void
  onClearDeadline: (id: string) => void
  onRemoveManuscript: (id: string) => void
}

/// The Plan section. Until its timeline lands it says what it will hold.
export function PlanScreen({ error }: PlanScreenProps) {
  return (
    <EmptyState
      variant="fill"
      icon={CalendarRange}
      tone={error ? "error" : "default"}
      title="Plan"
      body={
        error ??
        "Your manuscripts will be planned here: status categories, target venues, deadlines and your writing activity."
      }
    />
  )
}
