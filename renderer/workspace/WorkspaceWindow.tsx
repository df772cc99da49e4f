// A manuscript's workspace: the project's files on the left, its open files in tabs in the middle, the
// assistant on the right, and the dialogs of the window.
import "./workspace.css"
import { PenLine } from "lucide-react"
import { AppFrame, CollapsedRail, EmptyState } from "../core/kit"
import { FileEditorPane } from "./FileEditorPane"
import { FormatPicker } from "./FormatPicker"
import type { ReferenceDoc } from "./referenceDoc"
import { useWorkspaceWindow, type WorkspaceWindowInput } from "./useWorkspaceWindow"
import { WorkspaceFiles } from "./WorkspaceFiles"
import { WorkspaceInspector } from "./WorkspaceInspector"
import { WorkspaceTabStrip } from "./WorkspaceTabStrip"

export type WorkspaceWindowProps = WorkspaceWindowInput

export default function WorkspaceWindow(props: WorkspaceWindowProps) {
  const w = useWorkspaceWindow(props)
  const { project, busy, error } = w.workspace
  const { leftOpen, rightOpen, setRightOpen, toggleLeft } = w.panels

  const left = !project ? undefined : leftOpen ? (
    <WorkspaceFiles
      name={project.name}
      tree={project.tree ?? []}
      activePath={w.activePath}
      dirtyPaths={w.dirtyPaths}
      error={error}
      onPreview={w.openEditorPreviewTab}
      onPin={w.openEditorPinnedTab}
      onRename={(path, name) => void w.renameFile(path, name)}
    />
  ) : (
    <CollapsedRail side="left" onExpand={toggleLeft} />
  )

  return (
    <>
      {w.confirmDialog}
      <AppFrame
        rootClassName="workspace relative"
        left={left}
        centerBar={
          w.tabs.tabs.length > 0 && (
            <WorkspaceTabStrip
              tabs={w.tabs.tabs}
              activeId={w.tabs.activeId}
              fileActivityByPath={w.fileActivityByPath}
              onActivate={(id) => w.dispatch({ type: "activate", id })}
              onPin={(id) => w.dispatch({ type: "pin", id })}
              onClose={(id) => void w.closeWorkspaceTab(id)}
            />
          )
        }
        center={<WorkingArea w={w} empty={props.empty} busy={busy} />}
        right={
          <WorkspaceInspector
            open={rightOpen}
            onOpenChange={setRightOpen}
            manuscriptId={w.manuscriptId}
            projectRoot={w.workspace.currentRoot}
            onOpenWorkspaceFile={w.openEditorPreviewTab}
            getViewContext={w.getViewContext}
          />
        }
      />
      {w.formatPicker && <FormatPicker {...w.formatPicker} />}
    </>
  )
}

function WorkingArea({ w, empty, busy }: { w: ReturnType<typeof useWorkspaceWindow>; empty: boolean; busy: boolean }) {
  const { project } = w.workspace
  const path = w.activePath
  if (w.referencePane) return <ReferencePane {...w.referencePane} />
  if (path !== null) {
    const { store } = w.buffers
    return (
      <FileEditorPane
        key={"solo-" + path}
        path={path}
        buffer={w.buffers.buffers[path]}
        reveal={w.reveal}
        onEdit={(text) => {
          store.edit(path, text)
          if (w.activeTab?.preview) w.dispatch({ type: "pin", id: w.activeTab.id })
        }}
        onSave={() => void store.save(path).catch(() => {})}
        onResolve={(choice) => store.resolveConflict(path, choice)}
        onRevealed={w.clearReveal}
      />
    )
  }
  if (!project && busy) return <EmptyState variant="fill" title="Opening manuscript…" body="Preparing the workspace." />
  if (!project)
    return (
      <EmptyState
        variant="fill"
        icon={PenLine}
        title="No manuscript open"
        body={
          empty
            ? "Choose a manuscript from Home to start reading and writing."
            : "Open a paper from References or choose a manuscript from Home."
        }
      />
    )
  if (busy) return <EmptyState variant="fill" title={project.name} body="Loading files…" />
  return <EmptyState variant="fill" title={project.name} body="Select a file from the tree to start editing." />
}

function ReferencePane({ doc, label }: { doc: ReferenceDoc; label: string }) {
  const byline = [doc.authors, doc.year, doc.venue].filter(Boolean).join(" · ")
  return (
    <article className="workspace-reference" aria-label={label}>
      <header className="workspace-reference__label">{label}</header>
      <h2 className="workspace-reference__title">{doc.title}</h2>
      {byline && <p className="workspace-reference__byline">{byline}</p>}
      <p className="workspace-reference__abstract">{doc.abstract || "No abstract available for this reference."}</p>
      <p className="workspace-reference__note">Full-text PDF isn't available for this reference yet.</p>
    </article>
  )
}

export { WorkspaceWindow }
