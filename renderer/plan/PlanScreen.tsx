// The Plan section: manuscripts by deadline on the left; activity, status filter and deadlines in the centre;
// the assistant about the selected manuscript on the right.
import { CalendarRange, Plus, Trash2 } from "lucide-react"
import { useState } from "react"
import {
  AppFrame,
  Button,
  DeadlineBadge,
  EmptyRow,
  EmptyState,
  SelectableRow,
  SidePanel,
  useConfirm,
  usePanelLayout,
} from "../core/kit"
import type { ManuscriptActivityDay } from "./activity"
import { CategoryManager } from "./CategoryManager"
import { manuscriptCategoryStore } from "./categoryStore"
import { daysUntilDeadline, sortByDeadline } from "../core/kit/deadlines"
import { ManuscriptDeadlineList } from "./ManuscriptDeadlineList"
import type { Manuscript, VenueLink } from "./manuscriptRecords"
import { NewManuscriptDialog } from "./NewManuscriptDialog"
import { PlanAssistantPanel } from "./PlanAssistantPanel"
import { ScopeChips } from "./ScopeChips"
import { usePlanView } from "./usePlanView"
import { WritingActivityHeatmap } from "./WritingActivityHeatmap"
import "./plan.css"

/// The deadline list's four columns (41rem, plan.css) and a scroll bar: the left list folds before any goes.
const PLAN_CENTRE_RESERVE_PX = 42 * 16

export type PlanScreenProps = {
  active: boolean
  manuscripts: Manuscript[]
  activity: ManuscriptActivityDay[] | null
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

export function PlanScreen(props: PlanScreenProps) {
  const { manuscripts, active } = props
  const activity = props.activity ?? []
  const view = usePlanView(manuscripts)
  const panels = usePanelLayout({ enabled: active })
  const { confirm, confirmDialog } = useConfirm()
  const [dialogOpen, setDialogOpen] = useState(false)

  const remove = async (id: string) => {
    const ok = await confirm({
      title: "Remove this manuscript from the Plan?",
      body: "The folder on disk is not deleted.",
      confirmLabel: "Remove",
      danger: true,
    })
    if (ok) props.onRemoveManuscript(id)
  }

  const sidebar = (
    <SidePanel
      side="left"
      open={panels.leftOpen}
      onOpenChange={panels.setLeftOpen}
      header={
        <span className="plan-sidebar__title">
          <CalendarRange size={15} strokeWidth={1.8} aria-hidden /> Plan
        </span>
      }
      footer={
        <Button variant="secondary" size="sm" icon={Plus} title="New manuscript" onClick={() => setDialogOpen(true)}>
          New manuscript
        </Button>
      }
    >
      {/* A failed reload keeps the list it had: the centre says why. */}
      {manuscripts.length === 0 ? (
        <EmptyRow>No manuscripts yet</EmptyRow>
      ) : (
        sortByDeadline(manuscripts, view.now).map((manuscript) => {
          const days = daysUntilDeadline(manuscript, view.now)
          return (
            <SelectableRow
              key={manuscript.id}
              selected={view.selectedId === manuscript.id}
              title="Double-click to open in Workspace"
              onClick={() => view.setSelectedId(manuscript.id)}
              onDoubleClick={() => props.onOpenInWorkspace(manuscript)}
              trailing={
                <span className="plan-sidebar__trailing" onDoubleClick={(event) => event.stopPropagation()}>
                  {days !== null && (
                    <span className="plan-sidebar__badge">
                      <DeadlineBadge days={days} />
                    </span>
                  )}
                  <button
                    type="button"
                    className="plan-sidebar__remove"
                    title="Remove from Plan"
                    aria-label="Remove from Plan"
                    onClick={(event) => {
                      event.stopPropagation()
                      void remove(manuscript.id)
                    }}
                  >
                    <Trash2 size={13} aria-hidden />
                  </button>
                </span>
              }
            >
              {manuscript.title || "Untitled manuscript"}
            </SelectableRow>
          )
        })
      )}
    </SidePanel>
  )

  return (
    <AppFrame
      rootClassName="plan-screen"
      reserve={PLAN_CENTRE_RESERVE_PX}
      left={sidebar}
      right={<PlanAssistantPanel open={panels.rightOpen} onOpenChange={panels.setRightOpen} selected={view.selected} />}
      center={
        <>
          <PlanCentre {...props} activity={activity} view={view} />
          {confirmDialog}
          {dialogOpen && (
            <NewManuscriptDialog
              onClose={() => setDialogOpen(false)}
              onCreate={(name, location) => {
                setDialogOpen(false)
                props.onNewManuscript(name, location)
              }}
            />
          )}
        </>
      }
    />
  )
}

type CentreProps = PlanScreenProps & { activity: ManuscriptActivityDay[]; view: ReturnType<typeof usePlanView> }

function PlanCentre({ manuscripts, activity, loading, error, view, ...handlers }: CentreProps) {
  if (error) return <EmptyState variant="fill" tone="error" title="Couldn’t load your manuscripts." body={error} />
  if (loading && manuscripts.length === 0) return <EmptyState variant="fill" title="Loading your manuscripts…" />
  if (manuscripts.length === 0)
    return (
      <EmptyState
        variant="fill"
        icon={Plus}
        title="No manuscripts yet"
        body={
          <>
            Add one with the <strong className="plan-screen__plus">+</strong> in the sidebar — start a new manuscript,
            open a folder, or connect via SSH.
          </>
        }
      />
    )
  const reassign = (from: string, to: string) => {
    for (const manuscript of manuscripts) if (manuscript.status === from) handlers.onSetStatus(manuscript.id, to)
  }
  return (
    <div className="plan-centre">
      <WritingActivityHeatmap manuscripts={view.shown} activity={activity} />
      <div className="plan-centre__scope">
        <ScopeChips
          options={view.scopes.map((scope) => ({ ...scope, count: view.count(scope.value) }))}
          active={view.effectiveScope}
          onSelect={view.setScope}
          trailing={<CategoryManager registry={manuscriptCategoryStore} count={view.count} onReassign={reassign} />}
        />
      </div>
      <div className="plan-centre__list">
        <ManuscriptDeadlineList
          manuscripts={view.shown}
          onOpenInWorkspace={handlers.onOpenInWorkspace}
          onSetStatus={handlers.onSetStatus}
          onSetDeadline={handlers.onSetDeadline}
          onClearDeadline={handlers.onClearDeadline}
          onNavVenues={handlers.onNavVenues}
          onSetVenueByAI={handlers.onSetVenueByAI}
          onClearVenue={handlers.onClearVenue}
        />
      </div>
    </div>
  )
}
