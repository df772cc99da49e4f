// "Set venue by AI": proposes venues for one manuscript and sets the chosen one as its target.
import { Bot, GlobeLock, SearchX, Sparkles, TriangleAlert } from "lucide-react"
import { AnimatedEllipsis, EmptyState, ModalDialog } from "../../core/kit"
import { VenueCandidateCard } from "./VenueCandidateCard"
import type { VenueCandidate } from "./venueReply"
import { useVenueFinder, type FinderManuscript, type VenueFinderPhase } from "./useVenueFinder"
import "./finder.css"

type VenueFinderDialogProps = {
  manuscript: FinderManuscript
  onConfirm: (candidate: VenueCandidate) => void
  onClose: () => void
}

export function VenueFinderDialog({ manuscript, onConfirm, onClose }: VenueFinderDialogProps) {
  const phase = useVenueFinder(manuscript)
  const listed = phase.phase === "done" && phase.candidates.length > 0
  const setTarget = (candidate: VenueCandidate) => {
    onConfirm(candidate)
    onClose()
  }
  return (
    <ModalDialog
      className="venue-finder"
      label="Set venue by AI"
      title={
        <>
          <Sparkles className="venue-finder__sparkles" size={15} strokeWidth={1.8} aria-hidden /> Set venue by AI
        </>
      }
      width={560}
      onClose={onClose}
      footer={
        listed && (
          <p className="venue-finder__note">
            Deadlines link to the call-for-papers page they were read from. A venue with no link means no dated CFP was
            found — its deadline is shown as unknown, never guessed.
          </p>
        )
      }
    >
      <FinderBody phase={phase} onSetTarget={setTarget} />
    </ModalDialog>
  )
}

function FinderBody({ phase, onSetTarget }: { phase: VenueFinderPhase; onSetTarget: (c: VenueCandidate) => void }) {
  switch (phase.phase) {
    case "gating":
      return phase.reason === "needs-web-agent" ? (
        <EmptyState
          icon={Bot}
          title="A web-capable agent is required"
          body="Finding venues reads call-for-papers pages on the web. Sign in to an agent that supports web tools in Settings → AI assistant, then try again."
        />
      ) : (
        <EmptyState
          icon={GlobeLock}
          title="Agent web access is off"
          body="Finding venues needs web access to read call-for-papers pages. Turn on Agent web tools in Settings → AI assistant, then try again."
        />
      )
    case "running":
      return (
        <div className="venue-finder__running" role="status">
          <EmptyState
            icon={Sparkles}
            title={
              <>
                {phase.activity}
                <AnimatedEllipsis />
              </>
            }
            body="Analyzing your manuscript, searching venues, and reading CFP pages for real deadlines."
          />
        </div>
      )
    case "error":
      return <EmptyState icon={TriangleAlert} tone="error" title="Couldn’t find venues" body={phase.message} />
    case "done":
      if (phase.candidates.length === 0)
        return (
          <EmptyState
            icon={SearchX}
            title="No suitable venues found"
            body="Try linking a few reference papers to the manuscript first, so the AI has more topic signal."
          />
        )
      return (
        <div className="venue-finder__list">
          {phase.candidates.map((candidate, index) => (
            // Two candidates may share a name; the reply order is their identity.
            <VenueCandidateCard key={index} candidate={candidate} onSetTarget={onSetTarget} />
          ))}
        </div>
      )
    default: {
      const unknown: never = phase
      return unknown
    }
  }
}
