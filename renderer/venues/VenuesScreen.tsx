// The Venues section: browse the engine's venue catalogue or search it with outside sources, keep a list of
// tracked venues, filter by type and field, and set a venue as a manuscript's target.
import { Sparkle } from "lucide-react"
import { useState } from "react"
import { AssistantPanel } from "../assistant/panel/AssistantPanel"
import { EngineUnavailableNotice } from "../core/engine/EngineUnavailableNotice"
import {
  AppFrame,
  Button,
  EmptyState,
  LoadingDots,
  pagePoint,
  SearchField,
  SegmentedControl,
  TabbedSidePanel,
  usePanelLayout,
} from "../core/kit"
import { SetTargetMenu, type VenueProject } from "./SetTargetMenu"
import { TARGET_REFUSED, TARGET_REMOVAL_REFUSED, targetRemovedText, targetSetText } from "./targetNotices"
import { useVenuesSection, type SeedQuery, type VenuesMode, type VenuesSection } from "./useVenuesSection"
import { VenueCard } from "./VenueCard"
import { venueSummary } from "./venueFilters"
import { VenueFiltersPanel } from "./VenueFiltersPanel"
import { emptyListState, fieldPanelMessage, type VenueListFacts } from "./venueListState"
import type { Venue } from "./venueRecords"
import "./venues.css"

export type { VenueProject }

export type VenuesScreenProps = {
  active: boolean
  projects: VenueProject[]
  /// Settles once the engine has answered; a refusal is shown here.
  onLinkVenue: (venueName: string, manuscriptId: string, venue: { id?: string }) => Promise<void>
  /// Settles once the engine has answered; a refusal is shown here.
  onClearVenue: (manuscriptId: string) => Promise<void>
  seedQuery?: SeedQuery
}

export function VenuesScreen({ active, projects, onLinkVenue, onClearVenue, seedQuery }: VenuesScreenProps) {
  const section = useVenuesSection(seedQuery)
  const panels = usePanelLayout({ enabled: active })
  const [menu, setMenu] = useState<{ venue: Venue; point: { x: number; y: number } } | null>(null)
  const facts: VenueListFacts = {
    mode: section.mode,
    query: section.query,
    searching: section.searching,
    loading: section.loading,
    error: section.error,
    externalError: section.externalError,
    sourceCount: section.source.length,
    trackedCount: section.tracked.count,
    filtered: section.filters.any,
  }

  // Choosing the manuscript already aiming at the venue takes the target away; either way the toast waits for the
  // engine to agree.
  const chooseTarget = (venue: Venue, project: VenueProject, current: boolean) => {
    const [change, done, refused] = current
      ? [onClearVenue(project.id), targetRemovedText, TARGET_REMOVAL_REFUSED]
      : [onLinkVenue(venue.name, project.id, { id: venue.id }), targetSetText, TARGET_REFUSED]
    change.then(
      () => section.showToast(done(project.title)),
      (failure: unknown) => section.showError(failure, refused),
    )
  }

  const modes: { v: VenuesMode; label: string; title: string }[] = [
    {
      v: "local",
      label: section.tracked.count > 0 ? `Tracked ${section.tracked.count}` : "Tracked",
      title: "Search tracked venues",
    },
    { v: "discover", label: "Discover", title: "Search all sources" },
  ]

  return (
    <AppFrame
      rootClassName="venues-screen"
      left={
        <VenueFiltersPanel
          open={panels.leftOpen}
          onOpenChange={panels.setLeftOpen}
          filters={section.filters}
          typeCounts={section.typeCounts}
          facets={section.facets}
          emptyFieldsMessage={fieldPanelMessage(facts)}
        />
      }
      centerBar={
        <div className="venues-screen__bar">
          <SegmentedControl value={section.mode} onChange={section.setMode} options={modes} ariaLabel="Venue list" />
          <div className="venues-screen__search">
            <SearchField
              value={section.query}
              onChange={section.setQuery}
              placeholder={section.mode === "local" ? "Search tracked venues" : "Search venues"}
            />
          </div>
        </div>
      }
      center={
        <>
          <VenueList
            section={section}
            facts={facts}
            canTarget={projects.length > 0}
            onSetTarget={(venue, point) => setMenu({ venue, point })}
          />
          {menu && (
            <SetTargetMenu
              venueName={menu.venue.name}
              projects={projects}
              point={menu.point}
              onChoose={(project, current) => chooseTarget(menu.venue, project, current)}
              onClose={() => setMenu(null)}
            />
          )}
        </>
      }
      right={
        <TabbedSidePanel
          open={panels.rightOpen}
          onOpenChange={panels.setRightOpen}
          value="ai"
          onChange={() => {}}
          tabs={[
            {
              id: "ai",
              label: "Agent",
              icon: Sparkle,
              render: () => <AssistantPanel page="venues" hideHeader onClose={() => panels.setRightOpen(false)} />,
            },
          ]}
        />
      }
    />
  )
}

type VenueListProps = {
  section: VenuesSection
  facts: VenueListFacts
  canTarget: boolean
  onSetTarget: (venue: Venue, point: { x: number; y: number }) => void
}

function VenueList({ section, facts, canTarget, onSetTarget }: VenueListProps) {
  const { shown } = section
  if (shown.length === 0) {
    if (section.unreachable && section.mode === "discover") return <EngineUnavailableNotice action="venue discovery" />
    const empty = emptyListState(facts)
    return (
      <EmptyState
        variant="fill"
        tone={!empty.busy && empty.title === section.error ? "error" : "default"}
        title={
          empty.busy ? (
            <>
              {empty.title}
              <LoadingDots />
            </>
          ) : (
            empty.title
          )
        }
        body={empty.body}
        action={
          empty.action === "clear-filters" ? (
            <Button variant="secondary" size="sm" onClick={section.filters.clear}>
              Clear filters
            </Button>
          ) : empty.action === "discover" ? (
            <Button variant="secondary" size="sm" onClick={() => section.setMode("discover")}>
              Discover venues
            </Button>
          ) : undefined
        }
      />
    )
  }
  const now = new Date()
  return (
    <div className="venues-screen__list">
      <div className="venues-screen__summary">
        {venueSummary(shown.length, section.mode, { types: section.filters.types, fields: section.filters.fields })}
      </div>
      {shown.map((venue) => (
        <VenueCard
          key={venue.id}
          venue={venue}
          tracked={section.tracked.has(venue.id)}
          canTarget={canTarget}
          now={now}
          onTrack={() => section.track(venue)}
          onSetTarget={(event) => onSetTarget(venue, pagePoint(event))}
        />
      ))}
    </div>
  )
}
