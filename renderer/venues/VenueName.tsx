// A venue's name where room is short: the name gives way, its trailing acronym stays whole, and the tooltip holds
// the full name, so two "International Conference on …" names still read apart.
import { splitVenueName } from "./venueRecords"
import "./venues.css"

export function VenueName({ name }: { name: string }) {
  const { main, acronym } = splitVenueName(name)
  return (
    <span className="venue-name" title={name}>
      <span className="venue-name__main">{main}</span>
      {acronym && <span className="venue-name__acronym">{` (${acronym})`}</span>}
    </span>
  )
}
