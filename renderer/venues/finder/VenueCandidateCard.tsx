// One proposed venue: name, kind, why it fits, its deadline with the page it was read from, and the action.
import { ExternalLink } from "lucide-react"
import { Button, Card, Pill } from "../../core/kit"
import { formatDateText } from "../../core/kit/deadlines"
import type { VenueCandidate } from "./venueReply"

type VenueCandidateCardProps = { candidate: VenueCandidate; onSetTarget: (candidate: VenueCandidate) => void }

export function VenueCandidateCard({ candidate, onSetTarget }: VenueCandidateCardProps) {
  const { deadline, deadlineSourceUrl, homepage } = candidate
  return (
    <Card className="venue-finder__card">
      <div className="venue-finder__name">
        <span>
          {candidate.venueName}
          {candidate.acronym && <span className="venue-finder__acronym"> ({candidate.acronym})</span>}
        </span>
        <Pill>{candidate.kind === "unknown" ? "Venue" : candidate.kind}</Pill>
      </div>
      {candidate.reasoning && <p className="venue-finder__reasoning">{candidate.reasoning}</p>}
      <div className="venue-finder__deadline">
        {deadline && deadlineSourceUrl ? (
          <>
            Deadline {formatDateText(deadline)}{" "}
            <a href={deadlineSourceUrl} target="_blank" rel="noopener noreferrer" title={deadlineSourceUrl}>
              source <ExternalLink size={11} strokeWidth={2} aria-hidden />
            </a>
          </>
        ) : (
          "Deadline unknown"
        )}
      </div>
      <div className="venue-finder__actions">
        <Button size="sm" onClick={() => onSetTarget(candidate)}>
          Set as target
        </Button>
        {homepage && (
          <a className="venue-finder__homepage" href={homepage} target="_blank" rel="noopener noreferrer">
            Venue page <ExternalLink size={11} strokeWidth={2} aria-hidden />
          </a>
        )}
      </div>
    </Card>
  )
}
