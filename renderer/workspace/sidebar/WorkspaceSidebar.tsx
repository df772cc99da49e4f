// The workspace's left panel: outline, files, references and project search, one at a time.
import "./sidebar.css"
import { BookMarked, Files, ListTree, Search } from "lucide-react"
import { CollapseButton, PanelBar, SidePanel, Tabs } from "../../core/kit"
import type { ProjectInfo, ProjectSearchMatch } from "../../core/project/projectTypes"
import { afterTypedKeys } from "../../core/shell/typedKeys"
import type { WorkspaceAgentFileActivity } from "../agentFileActivity"
import type { ExplorerHandlers } from "../explorer/explorerTypes"
import { FilesView } from "../explorer/FilesView"
import { ReferencesPanel, type ReferencesPanelProps } from "../references/ReferencesPanel"
import type { IndexingStatus } from "../useProjectIndexing"
import type { OutlineItem } from "./outline"
import { OutlineView } from "./OutlineView"
import { ProjectSearchPanel } from "./ProjectSearchPanel"
import type { SearchFunction } from "./useProjectSearch"

export type SidebarView = "outline" | "files" | "references" | "search"

const VIEWS = [
  { id: "outline", label: "Outline", icon: ListTree },
  { id: "files", label: "Files", icon: Files },
  { id: "references", label: "Refs", icon: BookMarked, title: "References" },
  { id: "search", label: "Search", icon: Search },
]

export type WorkspaceSidebarProps = ExplorerHandlers &
  ReferencesPanelProps & {
    open: boolean
    view: SidebarView
    project: ProjectInfo | null
    projectError: string | null
    projectBusy: boolean
    activePath: string | null
    indexing: IndexingStatus
    outlineItems: readonly OutlineItem[]
    activeOutlineIndex: number
    currentProjectRoot: string | null
    agentFileActivities: ReadonlyMap<string, WorkspaceAgentFileActivity>
    search: SearchFunction | undefined
    onOpenChange: (open: boolean) => void
    onViewChange: (view: SidebarView) => void
    onRevealOutlineLine: (path: string, line: number) => void
    onOpenSearchMatch: (path: string, match: ProjectSearchMatch, alone?: boolean) => void
  }

export function WorkspaceSidebar(props: WorkspaceSidebarProps) {
  const { open, view, onOpenChange } = props
  const header = (
    <PanelBar className="workspace-sidebar__bar">
      <Tabs
        variant="pill"
        tabs={VIEWS}
        active={view}
        // Search takes the focus as it shows: the keys typed before the click go into the editor first.
        onSelect={(id) => void afterTypedKeys().then(() => props.onViewChange(id as SidebarView))}
        ariaLabel="Sidebar views"
      />
      <span className="kit-bar__spacer" />
      <CollapseButton side="left" onClick={() => onOpenChange(false)} />
    </PanelBar>
  )
  return (
    <SidePanel
      side="left"
      open={open}
      onOpenChange={onOpenChange}
      initial={240}
      min={176}
      max={360}
      headerSlot={header}
    >
      <SidebarBody {...props} />
    </SidePanel>
  )
}

function SidebarBody(props: WorkspaceSidebarProps) {
  switch (props.view) {
    case "outline":
      return (
        <OutlineView
          items={props.outlineItems}
          activeIndex={props.activeOutlineIndex}
          root={props.currentProjectRoot}
          onReveal={(item) => props.onRevealOutlineLine(item.path, item.line)}
        />
      )
    case "files":
      return (
        <FilesView
          project={props.project}
          projectError={props.projectError}
          projectBusy={props.projectBusy}
          indexing={props.indexing}
          activePath={props.activePath}
          fileActivityByPath={props.agentFileActivities}
          onPreview={props.onPreview}
          onPin={props.onPin}
          onCreateFile={props.onCreateFile}
          onCreateFolder={props.onCreateFolder}
          onRename={props.onRename}
          onTrash={props.onTrash}
          onRevealPath={props.onRevealPath}
        />
      )
    case "references":
      return (
        <ReferencesPanel
          manuscriptId={props.manuscriptId}
          hasManuscriptText={props.hasManuscriptText}
          getManuscriptText={props.getManuscriptText}
          getBibliographyFile={props.getBibliographyFile}
          onCite={props.onCite}
        />
      )
    case "search":
      return (
        <ProjectSearchPanel
          root={props.currentProjectRoot}
          search={props.search}
          onOpenMatch={props.onOpenSearchMatch}
        />
      )
    default: {
      const never: never = props.view
      return never
    }
  }
}
