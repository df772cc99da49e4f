// A manuscript's workspace: the project's files on the left, its open files in tabs in the middle, the
// assistant on the right, and the dialogs of the window.
import "./workspace.css"
import { BookOpen, Columns2, PenLine } from "lucide-react"
import { useRef } from "react"
import { AppFrame, Button, EmptyState, PanelPortal, ResizableSidePanel, SegmentedControl } from "../core/kit"
import { useRoomForWriting } from "./useRoomForWriting"
import { CollabPanel } from "./collab/CollabPanel"
import { CollabToggle } from "./collab/CollabToggle"
import { CompileOutputPane } from "./compile/CompileOutputPane"
import { CompileToolbar } from "./compile/CompileToolbar"
import { HistoryButton } from "./history/HistoryButton"
import { RestoreVersionDialog } from "./versions/RestoreVersionDialog"
import { VersionDiffView } from "./versions/VersionDiffView"
import { FileEditorPane } from "./FileEditorPane"
import { FormatPicker } from "./FormatPicker"
import { MarkdownPreview } from "./MarkdownPreview"
import {
  offersViewSwitch,
  OUTPUT_MIN_WIDTH,
  PANE_VIEW_OPTIONS,
  paneLayout,
  WRITING_MIN_WIDTH,
  type OutputShown,
  type PaneView,
} from "./paneView"
import type { ReferenceDoc } from "./referenceDoc"
import { useWorkspaceWindow, type WorkspaceWindowInput } from "./useWorkspaceWindow"
import { WorkspaceSidebar } from "./sidebar/WorkspaceSidebar"
import { WorkspaceInspector } from "./WorkspaceInspector"
import { WorkspaceTabStrip } from "./WorkspaceTabStrip"
import { ConcatenatedManuscriptView } from "./manuscript/ConcatenatedManuscriptView"
import { MainTexPicker } from "./manuscript/MainTexPicker"
import { ManuscriptConflicts } from "./manuscript/ManuscriptConflicts"
import { UnsavedManuscript } from "./manuscript/UnsavedManuscript"

export type WorkspaceWindowProps = WorkspaceWindowInput

type Window = ReturnType<typeof useWorkspaceWindow>

const PANE_VIEW_ICONS = { split: Columns2, editor: PenLine, pdf: BookOpen }
const PANE_VIEWS = PANE_VIEW_OPTIONS.map((option) => ({
  ...option,
  icon: PANE_VIEW_ICONS[option.v],
  title: option.label,
  iconOnly: true,
}))

export default function WorkspaceWindow(props: WorkspaceWindowProps) {
  const w = useWorkspaceWindow(props)
  const { project, busy, error } = w.workspace
  const { leftOpen, setLeftOpen, rightOpen, setRightOpen } = w.panels

  const left = project ? (
    <WorkspaceSidebar
      open={leftOpen}
      onOpenChange={setLeftOpen}
      view={w.sidebarView}
      onViewChange={w.setSidebarView}
      project={project}
      projectError={error}
      projectBusy={busy}
      activePath={w.activePath}
      indexing={w.indexing}
      outlineItems={w.outlineItems}
      activeOutlineIndex={w.activeOutlineIndex}
      currentProjectRoot={w.workspace.currentRoot}
      agentFileActivities={w.fileActivityByPath}
      search={w.search}
      onRevealOutlineLine={(path, line) => w.revealInEditor(path, line)}
      onOpenSearchMatch={(path, match, alone) => {
        const columns = { column: match.column, endColumn: match.endColumn, align: "nearest" as const }
        if (alone) w.revealAlone(path, match.line, columns)
        else w.revealInEditor(path, match.line, columns)
      }}
      onPreview={w.openEditorPreviewTab}
      onPin={w.openEditorOwnTab}
      {...w.explorer}
      manuscriptId={w.manuscriptId}
      hasManuscriptText={w.hasManuscriptText}
      getManuscriptText={w.getManuscriptText}
      getBibliographyFile={w.getBibliographyFile}
      onCite={w.cite}
    />
  ) : undefined

  return (
    <>
      {w.confirmDialog}
      <AppFrame
        rootClassName="workspace relative"
        left={left}
        centerBar={
          <>
            {props.isActive && w.collabPanel && <CollabPanel {...w.collabPanel} />}
            {w.tabs.tabs.length > 0 && (!showsContinuousView(w) || w.tabsBesideManuscript) && (
              <WorkspaceTabStrip
                tabs={w.tabs.tabs}
                activeId={w.tabs.activeId}
                unsavedPaths={w.unsavedTabPaths}
                missingPaths={w.missingPaths}
                fileActivityByPath={w.fileActivityByPath}
                onActivate={(id) => w.dispatch({ type: "activate", id })}
                onPin={(id) => w.dispatch({ type: "pin", id })}
                onClose={(id) => void w.closeWorkspaceTab(id)}
              />
            )}
            {offersViewSwitch(outputShown(w)) && !w.versionPane && !w.referencePane && (
              <div className="workspace-viewbar">
                <SegmentedControl<PaneView>
                  value={w.preview.view}
                  onChange={w.preview.setView}
                  options={PANE_VIEWS}
                  ariaLabel="View"
                />
              </div>
            )}
          </>
        }
        center={<MainArea w={w} empty={props.empty} busy={busy} />}
        right={
          <WorkspaceInspector
            open={rightOpen}
            onOpenChange={setRightOpen}
            manuscriptId={w.manuscriptId}
            projectRoot={w.workspace.currentRoot}
            onOpenWorkspaceFile={w.openFromAssistant}
            getViewContext={w.getViewContext}
          />
        }
      />
      {w.formatPicker && <FormatPicker {...w.formatPicker} />}
      {project && (
        <PanelPortal active={props.isActive}>
          <HistoryButton
            projectRoot={w.workspace.currentRoot}
            onOpenVersion={(version, path) => w.openVersionTab(version, path ?? null)}
            hasHistoryConflicts={w.hasConflicts}
            activeVersionHash={w.activeVersionHash}
            prepareSave={w.prepareHistorySnapshot}
          />
          <CollabToggle status={w.collab.status} open={w.collabOpen} onToggleCollab={w.onToggleCollab} />
          <CompileToolbar controller={w.compile} />
        </PanelPortal>
      )}
      {w.versionRestore.candidate && (
        <RestoreVersionDialog
          versionName={w.versionRestore.candidate.label}
          busy={w.versionRestore.restoring}
          error={w.versionRestore.restoreError}
          onCancel={w.versionRestore.cancelVersionRestore}
          onRestore={() => void w.versionRestore.runVersionRestore()}
        />
      )}
    </>
  )
}

/// The continuous manuscript fills the writing area, which then has no tab strip above it.
const showsContinuousView = (w: Window) => w.continuous.shown && !w.versionPane && !w.referencePane

/// What the output side has to show: the Markdown preview or the compiled PDF to read, else the build log.
const outputShown = (w: Window): OutputShown =>
  w.preview.open || w.compile.output.pdf
    ? "readable"
    : w.compile.pane.showLog || w.compile.status.error !== null
      ? "log"
      : "none"

/// The writing area, and beside it or instead of it the Markdown preview of the active file or the build's output.
/// The writing side keeps its place in the tree whatever shows beside it, so its editor (scroll, selection)
/// lives on when a compile brings the output in.
function MainArea({ w, empty, busy }: { w: Window; empty: boolean; busy: boolean }) {
  const path = w.preview.target
  const row = useRef<HTMLDivElement>(null)
  const { leftOpen, setLeftOpen } = w.panels
  const shown = outputShown(w)
  const besides = paneLayout(w.preview.view, shown, !!(w.versionPane || w.referencePane))
  // Too narrow for both: the PDF or preview is read in the reading view; the build log alone still shows beside.
  const readableBeside = besides.output === "side" && shown === "readable"
  const outputAway = useRoomForWriting(row, readableBeside, leftOpen, () => setLeftOpen(false))
  // The output's width beside the text, kept while it is away for lack of room: it comes back as it was.
  const outputWidth = useRef(560)
  const layout = outputAway && readableBeside ? { ...besides, output: "none" as const } : besides
  const preview =
    w.preview.open && path !== null ? (
      <MarkdownPreview
        path={path}
        text={w.buffers.buffers[path]?.content ?? ""}
        onClose={w.preview.close}
        onOpenFile={w.openLinkedFile}
      />
    ) : (
      <CompileOutputPane controller={w.compile} canReachSource={w.canReachSource} />
    )
  return (
    <div ref={row} className="workspace-split">
      {layout.writing && (
        <div className="workspace-split__writing">
          {outputAway && readableBeside && (
            <OutputAwayNotice
              what={w.preview.open ? "preview" : "PDF"}
              onFoldSidebar={leftOpen ? () => setLeftOpen(false) : null}
            />
          )}
          <WorkingArea w={w} empty={empty} busy={busy} />
        </div>
      )}
      {/* One panel for both widths: the PDF keeps its pages and place when the reading view gives way. */}
      {layout.output !== "none" && (
        <ResizableSidePanel
          side="right"
          initial={outputWidth.current}
          min={OUTPUT_MIN_WIDTH}
          max={1040}
          reserve={WRITING_MIN_WIDTH}
          fill={layout.output === "full"}
          onWidthChange={(width) => void (outputWidth.current = width)}
        >
          {preview}
        </ResizableSidePanel>
      )}
    </div>
  )
}

/// Said above the text when the output beside it gave way for lack of room, so it does not vanish without a word.
function OutputAwayNotice({ what, onFoldSidebar }: { what: string; onFoldSidebar: (() => void) | null }) {
  return (
    <div className="workspace-split__away" role="status">
      <span>No room for the {what} beside the text: it is in the Reading view.</span>
      {onFoldSidebar && (
        <Button size="sm" variant="ghost" onClick={onFoldSidebar}>
          Fold the sidebar
        </Button>
      )}
    </div>
  )
}

function WorkingArea({ w, empty, busy }: { w: Window; empty: boolean; busy: boolean }) {
  const { project } = w.workspace
  const path = w.activePath
  if (w.versionPane)
    return (
      <VersionDiffView
        key={w.versionPane.hash}
        root={w.versionPane.root}
        hash={w.versionPane.hash}
        revealPath={w.versionPane.revealPath}
        onRequestRestore={w.versionPane.requestRestore}
        onClose={w.versionPane.close}
        restoring={w.versionRestore.restoring}
        restoreDisabled={w.hasConflicts}
      />
    )
  if (w.referencePane) return <ReferencePane {...w.referencePane} />
  if (showsContinuousView(w)) {
    return (
      <div className="workspace-editor">
        <UnsavedManuscript paths={w.manuscriptDirtyPaths} />
        <ManuscriptConflicts
          paths={w.manuscript.manuscriptPaths}
          buffers={w.buffers.buffers}
          onResolve={(p, choice) => void w.resolveConflict(p, choice)}
          onSaveAgain={(p) => void w.buffers.store.save(p, { again: true }).catch(() => {})}
        />
        <ConcatenatedManuscriptView
          key={w.mainTex.selectedMainTexPath}
          ref={w.continuous.viewRef}
          assembled={w.manuscript.assembledManuscript}
          rootPath={w.mainTex.selectedMainTexPath ?? ""}
          getSource={w.manuscript.getManuscriptSource}
          onEditFile={w.editManuscriptFile}
          onActiveHeadingChange={w.setActiveOutlineIndex}
          onSave={w.saveManuscript}
        />
      </div>
    )
  }
  if (path !== null) {
    const { store } = w.buffers
    return (
      <FileEditorPane
        key={"solo-" + path}
        path={path}
        projectRoot={w.workspace.currentRoot}
        buffer={w.buffers.buffers[path]}
        reveal={w.reveal}
        shared={w.sharedText(path)}
        onEdit={(text) => {
          w.editFile(path, text)
          if (w.activeTab?.preview) w.dispatch({ type: "pin", id: w.activeTab.id })
        }}
        onSave={() => void store.save(path).catch(() => {})}
        onResolve={(choice) => void w.resolveConflict(path, choice)}
        onSaveAgain={() => void store.save(path, { again: true }).catch(() => {})}
        onRevealed={w.clearReveal}
        editorRef={w.editorRef}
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
  if (w.mainTex.needsMainTexSelection)
    return (
      <MainTexPicker
        projectName={project.name}
        candidates={w.mainTex.mainTexCandidates}
        onChoose={w.mainTex.chooseMainTex}
      />
    )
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
