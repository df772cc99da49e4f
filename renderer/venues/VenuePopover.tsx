// A small card about a manuscript's target venue, opened from the Plan: what the catalogue knows of it, a star to
// track it, and the ways on to the Venues screen.
import { Sparkles, Star, X } from "lucide-react"
import { Popover, Tooltip, TypeTag } from "../core/kit"
import { TRACKED_VENUES_KEY, useTrackedSet } from "./trackedSet"
import { useVenueSearch } from "./useVenueSearch"
import type { Venue } from "./venueRecords"
import "./venues.css"

export type VenuePopoverProps = {
  venue: { id?: string | null; name: string }
  /// Page pixels.
  point: { x: number; y: number }
  onNavVenues?: (seed?: string) => void
  /// Opens the AI venue finder for the manuscript this venue belongs to.
  onSetVenueByAI?: () => void
  /// Takes the venue away as the manuscript's target.
  onClearVenue?: () => void
  onClose: () => void
}

/// The hit that stands for the venue: the same id, else the same name exactly, else the first hit.
export function matchVenue(hits: readonly Venue[], venue: { id?: string | null; name: string }): Venue | null {
  return (
    (venue.id ? hits.find((hit) => hit.id === venue.id) : undefined) ??
    hits.find((hit) => hit.name === venue.name) ??
    hits[0] ??
    null
  )
}

export const venueKey = (venue: Venue) => venue.id

export function VenuePopover({ venue, point, onNavVenues, onSetVenueByAI, onClearVenue, onClose }: VenuePopoverProps) {
  const search = useVenueSearch(venue.name, true)
  const tracked = useTrackedSet<Venue>(TRACKED_VENUES_KEY, venueKey)
  const matched = search.loading || search.error ? null : matchVenue(search.venues, venue)
  const isTracked = matched !== null && tracked.has(matched.id)
  const leave = (seed?: string) => {
    onClose()
    onNavVenues?.(seed)
  }
  // Each action closes the card before it acts.
  const closing = (action: () => void) => () => {
    onClose()
    action()
  }

  return (
    <Popover
      point={point}
      width={280}
      estHeight={140}
      padding="none"
      closeOnEscape
      onClose={onClose}
      role="dialog"
      ariaLabel={`Venue: ${venue.name}`}
    >
      <div className="venue-popover__head">
        <div className="venue-popover__title">
          <span className="venue-popover__name">{venue.name}</span>
          {matched && <TypeTag label={matched.type} color="var(--text-secondary)" />}
        </div>
        {matched && (
          <Tooltip label={isTracked ? "Tracked — click to untrack" : "Track"}>
            <button
              type="button"
              className={isTracked ? "venue-star venue-star--on" : "venue-star"}
              aria-label={isTracked ? "Untrack venue" : "Track venue"}
              aria-pressed={isTracked}
              onClick={() => tracked.toggle(matched)}
            >
              <Star size={15} strokeWidth={1.8} fill={isTracked ? "currentColor" : "none"} aria-hidden />
            </button>
          </Tooltip>
        )}
      </div>
      {matched?.hIndex !== undefined && <div className="venue-popover__facts">H-index {matched.hIndex}</div>}
      {(onNavVenues || onSetVenueByAI || onClearVenue) && (
        <div className="venue-popover__actions">
          {onNavVenues && (
            <>
              <button
                type="button"
                className="venue-popover__action venue-popover__action--accent"
                onClick={() => leave()}
              >
                Change venue
              </button>
              <button type="button" className="venue-popover__action" onClick={() => leave(venue.name)}>
                See details
              </button>
            </>
          )}
          {onSetVenueByAI && (
            <button type="button" className="venue-popover__action" onClick={closing(onSetVenueByAI)}>
              <Sparkles size={12} strokeWidth={1.8} aria-hidden /> Set venue by AI
            </button>
          )}
          {onClearVenue && (
            <button type="button" className="venue-popover__action" onClick={closing(onClearVenue)}>
              <X size={12} strokeWidth={1.8} aria-hidden /> Remove target
            </button>
          )}
        </div>
      )}
    </Popover>
  )
}
