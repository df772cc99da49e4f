// The workspace window's controller: the project, its buffers and tabs, the disk and engine in step, and the
// property sets of the views the window lays out.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState, useSyncExternalStore } from "react"
import { collectEditablePaths, collectFilePaths, pathBaseName, resolveCompileTarget } from "../assistant/manuscriptPaths"
import { getProjectBridge } from "../core/bridge/bridge"
import { useProfile } from "../core/stores/profileStore"
import { useEngineClient } from "../core/engine/useEngineClient"
import { useConfirm, usePanelLayout } from "../core/kit"
import type { ProjectInfo, ProjectTreeNode } from "../core/project/projectTypes"
import type { ManuscriptFormat } from "../core/project/starterManuscriptFiles"
import { provideNamedBibliography } from "../core/project/namedBibliographies"
import type { OpenDoc } from "../core/shell/sessionTabs"
import { useNotify } from "../core/shell/Notifications"
import { afterTypedKeys, holdTypedKeys } from "../core/shell/typedKeys"
import { discardQuestion, unsavedWork } from "../core/shell/unsavedWork"
import { useManuscripts } from "../plan/useManuscripts"
import { useAgentFileActivity } from "./agentFileActivity"
import type { ManuscriptEditorHandle } from "./editor/ManuscriptEditor"
import type { ScrollAlign } from "./editor/editorOps"
import { CONFLICTS_BLOCK_RESTORE, dirtyPaths as dirtyPathsOf, hasConflicts, keepsBoth } from "./fileBuffers"
import type { SourceReveal } from "./FileEditorPane"
import { sourceRevealStore } from "../core/shell/sourceReveal"
import { NO_PROJECT_OPEN, useExplorerActions } from "./explorer/useExplorerActions"
import { BIB_SYNCED_EVENT } from "./references/bibliography"
import { useWorkspaceOutline } from "./sidebar/useWorkspaceOutline"
import type { SearchFunction } from "./sidebar/useProjectSearch"
import type { SidebarView } from "./sidebar/WorkspaceSidebar"
import { useExternalChangeSync } from "./useExternalChangeSync"
import { useFileBuffers } from "./useFileBuffers"
import { useAssembledManuscript } from "./manuscript/useAssembledManuscript"
import { useContinuousView } from "./manuscript/useContinuousView"
import { useMainTexChoice } from "./manuscript/useMainTexChoice"
import { namedBibliography } from "./manuscript/manuscriptLines"
import { useProjectIndexing } from "./useProjectIndexing"
import { useWorkspaceManuscriptId } from "./useWorkspaceManuscriptId"
import { useWorkspaceProject } from "./useWorkspaceProject"
import { type SourceLine, useCompileController } from "./compile/useCompileController"
import { useCollabPanel } from "./collab/useCollabPanel"
import { useWorkspaceCollab } from "./collab/useWorkspaceCollab"
import { useVersionRestore } from "./versions/useVersionRestore"
import { useHistoryStartingPoint } from "./history/useHistoryStartingPoint"
import { previewKind } from "./paneView"
import { referenceLabel, toReferenceDoc, versionDisplayTitle, type ReferenceDoc } from "./referenceDoc"
import { editorTab, movedPath, NO_WORKSPACE_TABS, tabAlone, tabPath, workspaceTabsReducer } from "./workspaceTabs"

export type WorkspaceWindowInput = {
  empty: boolean
  openDoc: OpenDoc | null
  openRoot: string | null
  openedProject: ProjectInfo | null
  openRootRequestId?: number | string
  isActive: boolean
}

const opensPinned = (path: string) => pathBaseName(path).toLowerCase() === "main.tex"
const NO_TREE: ProjectTreeNode[] = []

export type VersionTabEntry = { hash: string; shortHash?: string; message?: string; date?: string }

export function useWorkspaceWindow({
  openDoc,
  openRoot,
  openedProject,
  openRootRequestId,
  isActive,
}: WorkspaceWindowInput) {
  const bridge = getProjectBridge()
  const client = useEngineClient()
  const { confirm, confirmDialog } = useConfirm()
  const panels = usePanelLayout({ enabled: isActive, aiScope: "workspace" })
  const bufferStateRef = useRef<() => string[]>(() => [])
  // The active file's editor: cite insertion, search reveals and the assistant's view context go through it.
  const editorRef = useRef<ManuscriptEditorHandle | null>(null)

  const confirmDiscardDirtyPaths = useCallback(
    async (paths: string[]) => paths.length === 0 || confirm(discardQuestion(paths)),
    [confirm],
  )

  const workspace = useWorkspaceProject({
    bridge,
    openRoot,
    openedProject,
    openRootRequestId,
    confirmDiscard: () => confirmDiscardDirtyPaths(bufferStateRef.current()),
  })
  const { project, currentRoot } = workspace
  const buffers = useFileBuffers(bridge, project?.root ?? null)
  const { store } = buffers
  bufferStateRef.current = () => dirtyPathsOf(store.get())
  const dirtyPaths = dirtyPathsOf(buffers)
  const live = useWorkspaceCollab({ root: project?.root ?? null, store, buffers: buffers.buffers, bridge })

  const [tabState, dispatch] = useReducer(workspaceTabsReducer, NO_WORKSPACE_TABS)
  const activeTab = tabState.tabs.find((tab) => tab.id === tabState.activeId) ?? null
  const activePath = tabPath(activeTab)

  // Another project: its tabs go (the buffers follow the root themselves).
  useEffect(() => {
    dispatch({ type: "closeByKind", kind: "editor" })
    dispatch({ type: "closeByKind", kind: "version" })
  }, [project?.root])

  const openEditorPinnedTab = useCallback(
    (path: string) => {
      void store.openFile(path)
      dispatch({ type: "open", tab: editorTab(path) })
    },
    [store],
  )
  const mainTex = useMainTexChoice(currentRoot, project?.tree ?? NO_TREE, openEditorPinnedTab)
  const projectFiles = useMemo(() => collectFilePaths(project?.tree ?? NO_TREE), [project?.tree])
  const manuscript = useAssembledManuscript({
    mainPath: mainTex.selectedMainTexPath,
    root: currentRoot,
    files: projectFiles,
    buffers: buffers.buffers,
    store,
  })

  /// A file in an editor of its own, even one the continuous manuscript shows (its include line, a chapter).
  const openEditorOwnTab = useCallback(
    (path: string) => {
      if (path === mainTex.selectedMainTexPath) return openEditorPinnedTab(path)
      void store.openFile(path)
      dispatch({ type: "open", tab: editorTab(path, true) })
    },
    [store, openEditorPinnedTab, mainTex.selectedMainTexPath],
  )

  const openEditorPreviewTab = useCallback(
    (path: string) => {
      if (opensPinned(path) || path === mainTex.selectedMainTexPath) return openEditorPinnedTab(path)
      void store.openFile(path)
      dispatch({ type: "openPreview", tab: editorTab(path) })
    },
    [store, openEditorPinnedTab, mainTex.selectedMainTexPath],
  )

  // A source line asked for from the build (a log issue, a double click in the compiled PDF): shown the way
  // `revealInEditor` shows it, which needs the continuous view set up further down.
  const [reveal, setReveal] = useState<SourceReveal | null>(null)
  const revealPlaceRef = useRef<(place: SourceLine | Promise<SourceLine | null>) => void>(() => {})
  const revealSource = useCallback(
    (place: SourceLine | Promise<SourceLine | null>) => revealPlaceRef.current(place),
    [],
  )

  // Building follows the active file: a Markdown file previews; the main TeX file compiles, else the active one.
  const { compileTarget, markdownTarget } = resolveCompileTarget(activePath, mainTex.selectedMainTexPath)
  const compile = useCompileController({
    projectRoot: currentRoot,
    projectOpen: currentRoot !== null,
    bridge,
    compileTarget,
    markdownTarget,
    dirtyPaths,
    saveFile: store.save,
    onRevealSource: revealSource,
    collab: live.collab,
  })
  const markdownOpen = compile.output.markdownOpen
  const paneView = compile.pane.view
  const preview = {
    target: markdownTarget,
    open: markdownOpen,
    view: paneView,
    setView: compile.pane.setView,
    show: () => void compile.actions.compile(),
    close: compile.actions.closePreview,
  }

  // A reference handed in by the shell opens in a pinned tab of its own, once per reference.
  const [reference, setReference] = useState<ReferenceDoc | null>(null)
  const handledReference = useRef<string | null>(null)
  useEffect(() => {
    const doc = toReferenceDoc(openDoc)
    if (!doc || doc.id === handledReference.current) return
    handledReference.current = doc.id
    setReference(doc)
    const payload = { paperId: doc.id }
    dispatch({
      type: "open",
      tab: { id: "reference:" + doc.id, kind: "reference", title: referenceLabel(doc), payload },
    })
  }, [openDoc])
  const referencePane = activeTab?.kind === "reference" && reference ? { doc: reference, label: activeTab.title } : null

  const openVersionTab = useCallback(
    (entry: VersionTabEntry, revealPath: string | null = null) => {
      if (!currentRoot) return
      const message = entry.message ?? ""
      const date = entry.date ?? ""
      const payload = {
        root: currentRoot,
        hash: entry.hash,
        shortHash: entry.shortHash ?? entry.hash.slice(0, 7),
        message,
        date,
        revealPath,
      }
      dispatch({
        type: "open",
        tab: { id: "version", kind: "version", title: versionDisplayTitle(message, date), payload },
      })
    },
    [currentRoot],
  )

  // The main file's tab stands for the whole manuscript: closing it asks about every unsaved file of it. The
  // files the continuous view shows keep their buffers (their edits discarded if the user says so).
  const closeWorkspaceTab = useCallback(
    async (id: string) => {
      const path = tabPath(tabState.tabs.find((tab) => tab.id === id))
      const covered =
        path === null ? [] : path === mainTex.selectedMainTexPath ? [...manuscript.manuscriptPaths, path] : [path]
      const unsaved = [...new Set(covered)].filter((p) => store.get().buffers[p]?.dirty)
      if (!(await confirmDiscardDirtyPaths(unsaved))) return
      dispatch({ type: "close", id })
      for (const p of new Set([...unsaved, ...(path === null ? [] : [path])]))
        if (manuscript.keepsBuffer(p)) store.discard(p)
        else store.drop(p)
    },
    [
      tabState.tabs,
      store,
      confirmDiscardDirtyPaths,
      mainTex.selectedMainTexPath,
      manuscript.manuscriptPaths,
      manuscript.keepsBuffer,
    ],
  )
  const manuscriptDirtyPaths = [...manuscript.manuscriptPaths].filter((p) => buffers.buffers[p]?.dirty)
  // The paths whose tab shows the unsaved mark: the main file's stands for its whole manuscript.
  const unsavedTabPaths = new Set(dirtyPaths)
  if (mainTex.selectedMainTexPath !== null && manuscriptDirtyPaths.length > 0)
    unsavedTabPaths.add(mainTex.selectedMainTexPath)

  // What this window would lose if the app quit now, for the question the app asks first.
  const projectName = project?.name ?? ""
  const projectRoot = project?.root ?? null
  const dirtyKey = dirtyPaths.join("\n")
  useEffect(() => {
    const files = dirtyKey ? dirtyKey.split("\n") : []
    const saveAll = async () => {
      if (hasConflicts(store.get())) throw new Error(`Resolve the disk conflicts in ${projectName} first.`)
      await Promise.all(dirtyPathsOf(store.get()).map((path) => store.save(path)))
    }
    unsavedWork.publish(store, { project: projectName, root: projectRoot, files, saveAll })
  }, [store, projectName, projectRoot, dirtyKey])
  useEffect(() => () => unsavedWork.publish(store, null), [store])

  // A clean buffer without a tab is let go; a dirty one never is.
  useEffect(() => {
    const shown = new Set(tabState.tabs.map(tabPath))
    for (const [path, buffer] of Object.entries(buffers.buffers))
      if (!buffer.dirty && !shown.has(path) && !manuscript.keepsBuffer(path)) store.drop(path)
  }, [buffers.buffers, tabState.tabs, store, manuscript.keepsBuffer])

  // Paths being renamed are kept while the tree no longer lists them under either name.
  const renaming = useRef(new Set<string>())
  const renameFile = useCallback(
    async (path: string, newName: string) => {
      if (!bridge || !currentRoot) throw new Error(NO_PROJECT_OPEN)
      renaming.current.add(path)
      try {
        const to = await bridge.rename(currentRoot, path, newName)
        // Unsaved typing the continuous view showed leaves it with the file (its include names the old file): it
        // stays on screen in a tab of the new name.
        const unsaved = Object.keys(store.get().buffers).filter(
          (file) =>
            store.get().buffers[file].dirty &&
            manuscript.manuscriptPaths.has(file) &&
            file !== mainTex.selectedMainTexPath &&
            movedPath(file, path, to) !== null,
        )
        store.rename(path, to)
        dispatch({ type: "renamePath", from: path, to })
        for (const file of unsaved) openEditorPinnedTab(movedPath(file, path, to)!)
        // A failed reload shows as the project's error; the rename itself went through.
        await workspace.refreshTree().catch(() => {})
      } finally {
        renaming.current.delete(path)
      }
    },
    [
      bridge,
      currentRoot,
      store,
      workspace,
      manuscript.manuscriptPaths,
      mainTex.selectedMainTexPath,
      openEditorPinnedTab,
    ],
  )

  const tabsRef = useRef(tabState.tabs)
  tabsRef.current = tabState.tabs
  /// `trashed` is an entry the user moved to the Trash themselves: its tabs close, unsaved typing and all.
  const refreshAndPrune = useCallback(
    async (trashed?: string) => {
      const tree = await workspace.refreshTree()
      if (!tree) return
      const files = collectFilePaths(tree)
      const renamed = [...renaming.current]
      const kept = (path: string) => files.has(path) || renamed.some((from) => movedPath(path, from, from) !== null)
      for (const tab of tabsRef.current) {
        const path = tabPath(tab)
        if (path === null || kept(path)) continue
        // Unsaved typing in a file that went away stays, its tab saying where the file is.
        const byUser = trashed !== undefined && movedPath(path, trashed, trashed) !== null
        if (!byUser && store.get().buffers[path]?.dirty) continue
        dispatch({ type: "close", id: tab.id })
        store.drop(path)
      }
    },
    [workspace, store],
  )

  /// Keeping the user's edits over a change on disk they cannot both keep: History keeps the disk's text first, under
  /// this name even when the automatic version after the assistant's write already holds it. When History cannot
  /// keep it, nothing is discarded and the user is told.
  const { notifyError } = useNotify()
  const resolveConflict = useCallback(
    async (path: string, choice: "disk" | "mine") => {
      const buffer = store.get().buffers[path]
      if (choice === "mine" && buffer && !keepsBoth(buffer) && bridge && currentRoot) {
        try {
          await bridge.saveVersion(currentRoot, `Changed on disk: ${path}`, { keepUnchanged: true })
        } catch (error) {
          notifyError(
            error,
            `History could not keep the change on disk to ${pathBaseName(path)}, so it was not discarded`,
          )
          return
        }
      }
      store.resolveConflict(path, choice)
    },
    [store, bridge, currentRoot, notifyError],
  )

  const [externalChanges, setExternalChanges] = useState(0)
  useExternalChangeSync({
    bridge,
    root: currentRoot,
    isActive,
    check: live.check,
    openPaths: Object.keys(buffers.buffers),
    anyMissing: (paths) => paths.some((path) => store.get().buffers[path]?.missing),
    refresh: refreshAndPrune,
    refreshTree: workspace.refreshTree,
    refreshFailed: workspace.refreshFailed,
    onExternalChange: () => setExternalChanges((n) => n + 1),
  })
  // The version tab shows the changes of its version; restoring puts the project back to it.
  const versionTab = activeTab?.kind === "version" ? activeTab : null
  // Before a version is saved or restored: what the user sees is what goes into the snapshot.
  const prepareHistorySnapshot = useCallback(async () => {
    if (hasConflicts(store.get())) throw new Error(CONFLICTS_BLOCK_RESTORE)
    if (live.collab.ready) await live.collab.flush()
    else await store.saveAllForSnapshot()
  }, [store, live.collab])
  const versionRestore = useVersionRestore({
    bridge,
    root: currentRoot,
    prepareSnapshot: prepareHistorySnapshot,
    afterRestore: async () => {
      await refreshAndPrune().catch(() => {})
      compile.actions.resetOutput()
      setReveal(null)
      setExternalChanges((n) => n + 1)
      await live.check()
    },
  })
  const versionPane =
    versionTab && typeof versionTab.payload.root === "string" && typeof versionTab.payload.hash === "string"
      ? {
          root: versionTab.payload.root,
          hash: versionTab.payload.hash,
          revealPath: typeof versionTab.payload.revealPath === "string" ? versionTab.payload.revealPath : null,
          requestRestore: () =>
            versionRestore.requestVersionRestore({ hash: String(versionTab.payload.hash), label: versionTab.title }),
          close: () => dispatch({ type: "close", id: versionTab.id }),
        }
      : null

  const indexing = useProjectIndexing(client, currentRoot, externalChanges)
  useHistoryStartingPoint(bridge, currentRoot, (project?.tree ?? NO_TREE).length > 0)
  const explorer = useExplorerActions({
    bridge,
    root: currentRoot,
    refreshAndPrune,
    renameFile,
    openPreview: openEditorPreviewTab,
  })
  // The engine writes references.bib itself: a new file must show in the tree.
  useEffect(() => {
    if (!currentRoot) return
    const refresh = () => void workspace.refreshTree().catch(() => {})
    window.addEventListener(BIB_SYNCED_EVENT, refresh)
    return () => window.removeEventListener(BIB_SYNCED_EVENT, refresh)
  }, [currentRoot, workspace])
  const { create } = useManuscripts()
  const manuscriptId = useWorkspaceManuscriptId(create, currentRoot, project?.name ?? null, client !== null)
  const fileActivityByPath = useAgentFileActivity(currentRoot)

  // A source line asked for from elsewhere (a double click in a reader's PDF), once this project is open.
  // A jump has landed once its view cleared the reveal: the keys held since go where it put the caret.
  const revealLanded = useRef<(() => void) | null>(null)
  const clearReveal = useCallback(() => {
    setReveal(null)
    revealLanded.current?.()
    revealLanded.current = null
  }, [])
  /// Runs a jump to `place` once the keys typed before it reached where they were typed; the keys typed from then on
  /// wait for it to land. A place still being looked up (a point of the PDF) holds them too; none found, no jump.
  const jumps = useRef(0)
  const jumpAfterTypedKeys = useCallback(<T>(place: T | Promise<T | null>, jump: (place: T) => void) => {
    const asked = ++jumps.current
    void afterTypedKeys().then(async () => {
      revealLanded.current?.()
      let landed = () => {}
      holdTypedKeys(new Promise<void>((resolve) => (landed = resolve)))
      revealLanded.current = landed
      const found = await Promise.resolve(place).catch(() => null)
      if (asked === jumps.current && found !== null) return jump(found)
      // No place, or a later jump took over.
      if (revealLanded.current === landed) revealLanded.current = null
      landed()
    })
  }, [])
  const requestReveal = useCallback(
    (path: string, line: number) => setReveal((was) => ({ path, line, nonce: (was?.nonce ?? 0) + 1 })),
    [],
  )
  const continuous = useContinuousView({
    mainPath: mainTex.selectedMainTexPath,
    activePath,
    activeAlone: tabAlone(activeTab),
    assembled: manuscript.assembledManuscript,
    manuscriptPaths: manuscript.manuscriptPaths,
    getSource: manuscript.getManuscriptSource,
    reveal,
    requestReveal,
    clearReveal,
  })
  /// Cite insertion and the like: into the continuous view or the active file's editor; false when neither.
  const insertAtEditorCursor = useCallback(
    (text: string) =>
      (continuous.shown ? continuous.viewRef.current : editorRef.current)?.insertAtCursor(text) ?? false,
    [continuous.shown, continuous.viewRef],
  )
  const [activeOutlineIndex, setActiveOutlineIndex] = useState(-1)
  const saveManuscript = useCallback(() => {
    for (const path of manuscript.manuscriptPaths)
      if (store.get().buffers[path]?.dirty) void store.save(path).catch(() => {})
  }, [manuscript.manuscriptPaths, store])
  // Ctrl+S anywhere in the workspace saves its unsaved files, also where no editor holds the focus (a banner's
  // button that went away leaves it on the page's body).
  useEffect(() => {
    if (!isActive) return
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== "s") return
      const target = event.target instanceof Element ? event.target : null
      const inside = target === document.body || target?.closest(".workspace")?.checkVisibility() === true
      if (!inside) return
      event.preventDefault()
      for (const path of dirtyPathsOf(store.get())) void store.save(path).catch(() => {})
    }
    window.addEventListener("keydown", onKeyDown)
    return () => window.removeEventListener("keydown", onKeyDown)
  }, [isActive, store])
  const editManuscriptFile = useCallback(
    (path: string, text: string, showNow = false) => {
      live.edit(path, text)
      if (showNow) store.flushTyping()
      if (activeTab?.preview) dispatch({ type: "pin", id: activeTab.id })
    },
    [live.edit, store, activeTab],
  )
  const { setView: setPaneView } = compile.pane
  type Columns = { column: number; endColumn: number; align?: ScrollAlign }
  type Place = { path: string; line: number; columns?: Columns }
  const revealPlace = useCallback(
    (place: Place | Promise<Place | null>) =>
      jumpAfterTypedKeys(place, ({ path, line, columns }) => {
        // A file of the continuous manuscript is revealed in place; any other opens in a tab of its own.
        const inPlace = continuous.shown && manuscript.manuscriptPaths.has(path)
        if (!inPlace && path !== activePath) openEditorPreviewTab(path)
        // The reading view hides the text: the line shows beside the PDF instead.
        if (paneView === "pdf") setPaneView("split")
        setReveal((was) => ({ path, line, nonce: (was?.nonce ?? 0) + 1, ...columns }))
      }),
    [
      jumpAfterTypedKeys,
      continuous.shown,
      manuscript.manuscriptPaths,
      activePath,
      openEditorPreviewTab,
      paneView,
      setPaneView,
    ],
  )
  const revealInEditor = useCallback(
    (path: string, line: number, columns?: Columns) => revealPlace({ path, line, columns }),
    [revealPlace],
  )
  revealPlaceRef.current = revealPlace
  /// A search hit opened with a double click: its file alone, the match selected there.
  const revealAlone = useCallback(
    (path: string, line: number, columns: { column: number; endColumn: number; align?: ScrollAlign }) =>
      jumpAfterTypedKeys(true, () => {
        if (paneView === "pdf") setPaneView("split")
        openEditorOwnTab(path)
        setReveal((was) => ({ path, line, nonce: (was?.nonce ?? 0) + 1, ...columns }))
      }),
    [jumpAfterTypedKeys, paneView, setPaneView, openEditorOwnTab],
  )
  // Tabs that show something else than the continuous manuscript: their strip stays above it, to go back to them.
  const tabsBesideManuscript = tabState.tabs.some((tab) => {
    const path = tabPath(tab)
    return (
      path === null || tabAlone(tab) || (path !== mainTex.selectedMainTexPath && !manuscript.manuscriptPaths.has(path))
    )
  })
  const { collabOpen, onToggleCollab, collabPanel } = useCollabPanel({
    collab: live.collab,
    keptBeforeJoining: live.keptBeforeJoining,
    activePath,
    shownPaths: continuous.shown ? [...manuscript.manuscriptPaths] : activePath ? [activePath] : [],
    userName: useProfile().profile.name,
    // In the continuous view, in whichever of its files the cursor is.
    getAnchor: () => {
      if (continuous.shown) {
        const at = continuous.viewRef.current?.sourceSelection()
        return at ? { path: at.relFile, index: at.offset } : null
      }
      const from = editorRef.current?.currentSelection()?.from
      return activePath !== null && from !== undefined ? { path: activePath, index: from } : null
    },
    revealLine: revealInEditor,
  })
  const cite = useCallback(
    (key: string) => {
      const text = "\\cite{" + key + "}"
      // No editor to take it: the key is still the user's, on the clipboard.
      if (!insertAtEditorCursor(text)) void navigator.clipboard?.writeText(text).catch(() => {})
    },
    [insertAtEditorCursor],
  )
  const outlineItems = useWorkspaceOutline({
    path: mainTex.selectedMainTexPath ?? activePath,
    root: currentRoot,
    // The manuscript's files are being read into buffers: the outline takes them from there, not twice.
    read: manuscript.loading ? undefined : bridge?.read,
    sourceOf: (path) => buffers.buffers[path]?.content ?? manuscript.getManuscriptSource(path),
  })
  const manuscriptText = manuscript.assembledManuscript.text
  const manuscriptTextRef = useRef(manuscriptText)
  manuscriptTextRef.current = manuscriptText
  const getManuscriptText = useCallback(() => manuscriptTextRef.current, [])
  const mainPathRef = useRef(mainTex.selectedMainTexPath)
  mainPathRef.current = mainTex.selectedMainTexPath
  // The bibliography the manuscript reads, which the references panel keeps in step.
  const getBibliographyFile = useCallback(
    () => (mainPathRef.current === null ? null : namedBibliography(manuscriptTextRef.current, mainPathRef.current)),
    [],
  )
  // A reference cited into this manuscript from the Library goes there too.
  useEffect(
    () => (currentRoot ? provideNamedBibliography(currentRoot, getBibliographyFile) : undefined),
    [currentRoot, getBibliographyFile],
  )
  const [sidebarView, setSidebarView] = useState<SidebarView>("outline")
  const search = useMemo<SearchFunction | undefined>(
    () => (bridge ? (root, query, options) => bridge.search(root, query, options) : undefined),
    [bridge],
  )
  const revealRequest = useSyncExternalStore(sourceRevealStore.subscribe, sourceRevealStore.get)
  useEffect(() => {
    if (!currentRoot || revealRequest?.root !== currentRoot) return
    const taken = sourceRevealStore.take(currentRoot)
    if (!taken) return
    openEditorPinnedTab(taken.relPath)
    if (paneView === "pdf") setPaneView("split")
    setReveal({ path: taken.relPath, line: taken.line, nonce: taken.nonce })
  }, [currentRoot, revealRequest, openEditorPinnedTab, paneView, setPaneView])

  // The starting-format dialog: once per new, empty project.
  const [formatHandled, setFormatHandled] = useState<ReadonlySet<string>>(new Set())
  const offerFormat =
    !!project?.isNew && (project.tree ?? []).length === 0 && !!currentRoot && !formatHandled.has(currentRoot)
  const closeFormat = () => currentRoot && setFormatHandled((was) => new Set(was).add(currentRoot))
  const selectFormat = async (format: ManuscriptFormat) => {
    if (!bridge || !currentRoot) return
    closeFormat()
    try {
      const path = await bridge.seedManuscript(currentRoot, format)
      await workspace.refreshTree()
      openEditorPinnedTab(path)
    } catch {
      // Seeding is best effort: the empty project stays as it was.
    }
  }

  const canReachSource = (path: string) => continuous.canReachSource(currentRoot, path)

  // A file the assistant links to is opened where the user can see it: the reading view gives way to writing.
  const openFromAssistant = useCallback(
    (path: string) => {
      if (paneView === "pdf") compile.pane.setView("editor")
      openEditorPreviewTab(path)
    },
    [paneView, compile.pane.setView, openEditorPreviewTab],
  )

  // A file a Markdown preview links to opens as Files opens it: only a file of the project an editor can show.
  const openLinkedFile = useCallback(
    (path: string) => {
      if (collectEditablePaths(project?.tree ?? NO_TREE).has(path)) openFromAssistant(path)
    },
    [project?.tree, openFromAssistant],
  )

  const continuousEditorContext = () => {
    const position = continuous.viewRef.current?.currentSourcePosition()
    if (!position) return null
    const { relFile, line, column, selection } = position
    return { relPath: relFile, cursor: { line, column }, selection, dirty: !!buffers.buffers[relFile]?.dirty }
  }

  const outputKind = previewKind({
    log: !markdownOpen && (compile.pane.showLog || (compile.status.error !== null && !compile.output.pdf)),
    markdown: markdownOpen,
    pdf: !!compile.output.pdf,
  })
  const getViewContext = () => ({
    surface: "workspace",
    currentManuscript: { id: manuscriptId ?? undefined, title: project?.name, root: currentRoot ?? undefined },
    workspace: {
      root: currentRoot,
      name: project?.name,
      activePath,
      activeTabKind: activeTab?.kind ?? null,
      selectedMainTexPath: mainTex.selectedMainTexPath,
      dirtyPaths,
      leftPanel: sidebarView,
      preview: { open: outputKind !== "none", kind: outputKind, paneView, compileError: compile.status.error },
    },
    editor: continuous.shown
      ? continuousEditorContext()
      : activePath
        ? {
            relPath: activePath,
            dirty: !!buffers.buffers[activePath]?.dirty,
            ...(editorRef.current?.currentViewContext() ?? {}),
          }
        : null,
  })

  return {
    workspace,
    buffers,
    dirtyPaths,
    hasConflicts: hasConflicts(buffers),
    tabs: tabState,
    activeTab,
    activePath,
    dispatch,
    openEditorPreviewTab,
    openEditorPinnedTab,
    openEditorOwnTab,
    tabsBesideManuscript,
    closeWorkspaceTab,
    manuscriptDirtyPaths,
    unsavedTabPaths,
    missingPaths: new Set(Object.keys(buffers.buffers).filter((path) => buffers.buffers[path].missing)),
    openVersionTab,
    referencePane,
    preview,
    compile,
    versionPane,
    versionRestore,
    prepareHistorySnapshot,
    activeVersionHash: versionPane?.hash ?? null,
    renameFile,
    resolveConflict,
    explorer,
    sidebarView,
    setSidebarView,
    search,
    outlineItems,
    activeOutlineIndex,
    setActiveOutlineIndex,
    revealInEditor,
    revealAlone,
    cite,
    getManuscriptText,
    getBibliographyFile,
    hasManuscriptText: manuscriptText.trim() !== "",
    indexing,
    manuscriptId,
    fileActivityByPath,
    reveal,
    clearReveal,
    editorRef,
    mainTex,
    manuscript,
    continuous,
    saveManuscript,
    editManuscriptFile,
    collab: live.collab,
    editFile: live.edit,
    sharedText: live.sharedText,
    revealSource,
    insertAtEditorCursor,
    panels,
    collabOpen,
    onToggleCollab,
    collabPanel,
    confirmDialog,
    formatPicker: offerFormat
      ? { manuscriptName: project?.name || "this manuscript", onSelect: selectFormat, onClose: closeFormat }
      : null,
    getViewContext,
    canReachSource,
    openFromAssistant,
    openLinkedFile,
  }
}
