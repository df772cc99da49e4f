// One venue in the Venues list: what it is, its metrics and deadline, and what can be done with it.
import { ChevronDown, ExternalLink, Star } from "lucide-react"
import type { MouseEvent } from "react"
import { DeadlineBadge, TypeTag } from "../core/kit"
import { VenueName } from "./VenueName"
import { homepageLabel, venueDaysUntil, venueHomepageHref, type Quartile, type Venue } from "./venueRecords"

const QUARTILE_COLOURS: Record<Quartile, string> = {
  Q1: "var(--text-secondary)",
  Q2: "var(--text-secondary)",
  Q3: "var(--text-tertiary)",
  Q4: "var(--text-tertiary)",
}

type VenueCardProps = {
  venue: Venue
  tracked: boolean
  canTarget: boolean
  now: Date
  onTrack: () => void
  onSetTarget: (event: MouseEvent<HTMLButtonElement>) => void
}

export function VenueCard({ venue, tracked, canTarget, now, onTrack, onSetTarget }: VenueCardProps) {
  // Counted when drawn, so a venue tracked long ago counts from today.
  const days = venue.deadline ? venueDaysUntil(venue.deadline, now) : undefined
  const href = venueHomepageHref(venue.homepage)
  const hasFacts = venue.sjr !== undefined || venue.quartile || venue.hIndex !== undefined || venue.deadline
  return (
    <article className="venue-card" aria-label={venue.name}>
      <div className="venue-card__title">
        <span className="venue-card__name">
          <VenueName name={venue.name} />
        </span>
        <TypeTag label={venue.type} color="var(--text-secondary)" />
      </div>
      {venue.field && <div className="venue-card__field">{venue.field}</div>}
      {hasFacts && (
        <div className="venue-card__facts">
          {venue.sjr !== undefined && <span>SJR {venue.sjr.toFixed(3)}</span>}
          {venue.quartile && (
            <span className="venue-card__quartile" style={{ background: QUARTILE_COLOURS[venue.quartile] }}>
              {venue.quartile}
            </span>
          )}
          {venue.hIndex !== undefined && <span>H-index {venue.hIndex}</span>}
          {venue.deadline && (
            <span className="venue-card__deadline">
              {venue.deadline}
              {days !== undefined && <DeadlineBadge days={days} />}
            </span>
          )}
        </div>
      )}
      <div className="venue-card__actions">
        <button
          type="button"
          className={tracked ? "venue-card__track venue-card__track--on" : "venue-card__track"}
          aria-pressed={tracked}
          onClick={onTrack}
        >
          <Star size={13} strokeWidth={1.8} fill={tracked ? "currentColor" : "none"} aria-hidden />
          {tracked ? " Tracked" : " Track"}
        </button>
        {canTarget && (
          <button type="button" className="venue-card__target" aria-haspopup="menu" onClick={onSetTarget}>
            {" Set as target "}
            <ChevronDown size={12} strokeWidth={2} aria-hidden />
          </button>
        )}
        {href && (
          <a className="venue-card__homepage" href={href} target="_blank" rel="noopener noreferrer">
            {homepageLabel(venue.type)} <ExternalLink size={12} strokeWidth={1.8} aria-hidden />
          </a>
        )}
      </div>
    </article>
  )
}
