import { Telescope } from "lucide-react"
import { EmptyState } from "../core/kit"

export type VenueProject = { id: string; title: string; venue?: string; root?: string }

export type VenuesScreenProps = {
  active: boolean
  empty?: boolean
  projects: VenueProject[]
  onLinkVenue: (venueName: string, manuscriptId: string, venue: { id?: string; deadline?: string }) => void
  onClearVenue: (id: string) => void
  seedQuery?: { q: string; n: number }
}

/// The Venues section. Until its search lands it says what it will hold.
export function VenuesScreen(_: VenuesScreenProps) {
  return (
    <EmptyState
      variant="fill"
      icon={Telescope}
      title="Venues"
      body="Journals and conferences to submit to will be searched and tracked here, with their deadlines linked to your manuscripts."
    />
  )
}
