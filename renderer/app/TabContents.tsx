// Every tab shown once stays mounted, hidden while another is active; the workspace code loads lazily.
import { lazy, Suspense } from "react"
import { LibraryScreen } from "../library/LibraryScreen"
import { PlanScreen, type PlanScreenProps } from "../plan/PlanScreen"
import { ReviewsScreen } from "../reviews/ReviewsScreen"
import { VenuesScreen, type VenuesScreenProps } from "../venues/VenuesScreen"
import { PdfReader } from "../reader/PdfReader"
import { KeepAlive } from "./KeepAlive"
import { SECTIONS, type OpenDoc, type SectionTab, type SessionTab, type WorkspaceTab } from "../core/shell/sessionTabs"

export const loadWorkspaceWindow = () => import("../workspace/WorkspaceWindow")
const WorkspaceWindow = lazy(loadWorkspaceWindow)

export type SectionScreenProps = {
  plan: Omit<PlanScreenProps, "active">
  venues: Omit<VenuesScreenProps, "active">
  onOpenInWorkspace: (doc: OpenDoc) => void
}

type TabContentsProps = {
  tabs: SessionTab[]
  activeId: string | null
  isMounted: (id: string) => boolean
  sectionsSeen: readonly string[]
  screens: SectionScreenProps
}

export function TabContents({ tabs, activeId, isMounted, sectionsSeen, screens }: TabContentsProps) {
  return (
    <>
      {tabs.map((tab) => {
        if (!isMounted(tab.id)) return null
        const active = tab.id === activeId
        return (
          <KeepAlive key={tab.id} visible={active}>
            {tab.kind === "section" && (
              <SectionContent tab={tab} active={active} sectionsSeen={sectionsSeen} screens={screens} />
            )}
            {tab.kind === "workspace" && <WorkspaceContent tab={tab} active={active} />}
            {tab.kind === "reference" && <PdfReader target={tab.target} />}
          </KeepAlive>
        )
      })}
    </>
  )
}

function SectionContent({
  tab,
  active,
  sectionsSeen,
  screens,
}: {
  tab: SectionTab
  active: boolean
  sectionsSeen: readonly string[]
  screens: SectionScreenProps
}) {
  return (
    <>
      {SECTIONS.filter((section) => sectionsSeen.includes(section)).map((section) => {
        const current = section === tab.section
        const shown = active && current
        return (
          <KeepAlive key={section} visible={current}>
            {section === "plan" && <PlanScreen active={shown} {...screens.plan} />}
            {section === "references" && (
              <LibraryScreen active={shown} empty={false} onOpenInWorkspace={screens.onOpenInWorkspace} />
            )}
            {section === "venues" && <VenuesScreen active={shown} {...screens.venues} />}
            {section === "reviews" && <ReviewsScreen active={shown} />}
          </KeepAlive>
        )
      })}
    </>
  )
}

function WorkspaceContent({ tab, active }: { tab: WorkspaceTab; active: boolean }) {
  return (
    <Suspense fallback={<WorkspaceLoading title={tab.title} />}>
      <WorkspaceWindow
        empty={tab.root === null}
        openDoc={tab.openDoc}
        openRoot={tab.root}
        openedProject={tab.openedProject}
        openRootRequestId={1}
        isActive={active}
      />
    </Suspense>
  )
}

function WorkspaceLoading({ title }: { title: string }) {
  return (
    <div className="workspace-loading">
      <div className="workspace-loading__files">
        <div className="workspace-loading__title">{title}</div>
        <div className="workspace-loading__note">Loading files...</div>
      </div>
      <div className="workspace-loading__main">Opening workspace...</div>
    </div>
  )
}
