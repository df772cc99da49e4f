// The Plan's table of manuscripts in the current scope, soonest deadline first.
import { Square } from "lucide-react"
import { useMemo, useRef, useState } from "react"
import { DeadlineBadge, EmptyState, pagePoint } from "../core/kit"
import { VenueName } from "../venues/VenueName"
import { VenuePopover } from "../venues/VenuePopover"
import { useStatusCategories } from "./categoryStore"
import { daysUntilDeadline, sortByDeadline } from "../core/kit/deadlines"
import { DeadlinePicker } from "./DeadlinePicker"
import type { Manuscript } from "./manuscriptRecords"
import { SetVenueMenu } from "./SetVenueMenu"
import { StatusPill, useStatusColumnWidth } from "./StatusPill"

type ManuscriptDeadlineListProps = {
  manuscripts: readonly Manuscript[]
  onOpenInWorkspace: (manuscript: Manuscript) => void
  onSetStatus: (id: string, status: string) => void
  onSetDeadline: (id: string, date: string) => void
  onClearDeadline: (id: string) => void
  onNavVenues?: (seed?: string) => void
  onSetVenueByAI?: (manuscript: Manuscript) => void
  onClearVenue?: (id: string) => void
}

type OpenVenue = { manuscript: Manuscript; point: { x: number; y: number } }
type Point = { x: number; y: number }

export function ManuscriptDeadlineList(props: ManuscriptDeadlineListProps) {
  const { manuscripts, onOpenInWorkspace, onSetStatus, onSetDeadline, onClearDeadline, onNavVenues } = props
  const { onSetVenueByAI, onClearVenue } = props
  const { categories } = useStatusCategories()
  const [openVenue, setOpenVenue] = useState<OpenVenue | null>(null)
  const [venueMenu, setVenueMenu] = useState<{ manuscript: Manuscript; point: Point } | null>(null)
  // The time is taken afresh with the rows, so a list rebuilt after midnight counts from the new day.
  const rows = useMemo(() => {
    const now = new Date()
    return sortByDeadline(manuscripts, now).map((manuscript) => ({
      manuscript,
      days: daysUntilDeadline(manuscript, now),
    }))
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [manuscripts, categories])

  const list = useRef<HTMLDivElement>(null)
  useStatusColumnWidth(list, rows)

  return (
    <div ref={list} className="deadline-list" role="table" aria-label="Deadlines">
      <div className="deadline-list__row deadline-list__row--head" role="row">
        <span role="columnheader">Manuscript</span>
        <span role="columnheader" className="deadline-list__venue-column">
          Venue
        </span>
        <span role="columnheader" className="deadline-list__deadline-column">
          Deadline
        </span>
        <span role="columnheader" className="deadline-list__status-column">
          Status
        </span>
      </div>
      {rows.length === 0 && <EmptyState title="Nothing in this filter." />}
      {rows.map(({ manuscript, days }) => (
        <div
          key={manuscript.id}
          className="deadline-list__row"
          role="row"
          title="Double-click to open in Workspace"
          onDoubleClick={() => onOpenInWorkspace(manuscript)}
        >
          <span className="deadline-list__title" role="cell">
            {manuscript.title || "Untitled manuscript"}
          </span>
          <span role="cell" className="deadline-list__venue deadline-list__venue-column">
            {manuscript.venue ? (
              <button
                type="button"
                className="deadline-list__link"
                title={manuscript.venue.name}
                aria-label={manuscript.venue.name}
                onClick={(event) => {
                  event.stopPropagation()
                  setOpenVenue({ manuscript, point: pagePoint(event) })
                }}
                onDoubleClick={(event) => event.stopPropagation()}
              >
                <VenueName name={manuscript.venue.name} />
              </button>
            ) : onNavVenues ? (
              <button
                type="button"
                className="deadline-list__link deadline-list__link--unset"
                onClick={(event) => {
                  event.stopPropagation()
                  if (onSetVenueByAI) setVenueMenu({ manuscript, point: pagePoint(event) })
                  else onNavVenues()
                }}
                onDoubleClick={(event) => event.stopPropagation()}
              >
                <Square size={12} aria-hidden /> Set venue
              </button>
            ) : (
              "—"
            )}
          </span>
          <span role="cell" className="deadline-list__deadline-column">
            <DeadlinePicker
              className="deadline-list__pill"
              deadline={manuscript.deadline}
              title={days === null ? "Set a deadline" : "Change deadline"}
              onSet={(date) => onSetDeadline(manuscript.id, date)}
              onClear={() => onClearDeadline(manuscript.id)}
            >
              {days === null ? (
                <span className="deadline-list__unset">
                  <Square size={12} aria-hidden /> Set deadline
                </span>
              ) : (
                <DeadlineBadge days={days} />
              )}
            </DeadlinePicker>
          </span>
          <span role="cell" className="deadline-list__status-column">
            <StatusPill status={manuscript.status} onChange={(status) => onSetStatus(manuscript.id, status)} />
          </span>
        </div>
      ))}
      {openVenue?.manuscript.venue && (
        <VenuePopover
          venue={{ id: openVenue.manuscript.venue.id, name: openVenue.manuscript.venue.name }}
          point={openVenue.point}
          onNavVenues={onNavVenues}
          onSetVenueByAI={onSetVenueByAI && (() => onSetVenueByAI(openVenue.manuscript))}
          onClearVenue={onClearVenue && (() => onClearVenue(openVenue.manuscript.id))}
          onClose={() => setOpenVenue(null)}
        />
      )}
      {venueMenu && onNavVenues && onSetVenueByAI && (
        <SetVenueMenu
          point={venueMenu.point}
          onBrowse={() => onNavVenues()}
          onFindByAI={() => onSetVenueByAI(venueMenu.manuscript)}
          onClose={() => setVenueMenu(null)}
        />
      )}
    </div>
  )
}
