// What the app shell does: its dialogs, the handlers its screens, menu, keys and palette share, and the
// window events it answers. `App` renders what this holds.
import { useCallback, useEffect, useMemo, useRef, useState } from "react"
import { getBridge, getLibraryBridge, getProjectBridge } from "../core/bridge/bridge"
import { currentHostSource } from "../core/bridge/hostTransport"
import {
  dispatchWindowEvent,
  isTextField,
  OPEN_IMPORT_EVENT,
  SELECT_PAPER_EVENT,
  TOGGLE_LEFT_PANEL_EVENT,
  TOGGLE_RIGHT_PANEL_EVENT,
  useConfirm,
} from "../core/kit"
import type { ProjectInfo } from "../core/project/projectTypes"
import { manuscriptsDirSetting } from "../core/stores/settings"
import { recordRecentManuscript } from "./home/recentManuscripts"
import type { Manuscript } from "../plan/manuscriptRecords"
import type { ManuscriptsStore } from "../plan/useManuscripts"
import type { VenueCandidate } from "../venues/finder/venueReply"
import { TARGET_REFUSED, TARGET_REMOVAL_REFUSED, targetRemovedText, targetSetText } from "../venues/targetNotices"
import { useManuscriptActivity } from "../plan/useManuscriptActivity"
import type { RailContextValue } from "./home/railContext"
import { CLOSE_PAPER_READERS_EVENT, OPEN_READER_EVENT, type ReaderTarget } from "../core/shell/readerTarget"
import { OPEN_SOURCE_EVENT, type SourceLineRequest } from "../core/shell/sourceReveal"
import { discardQuestion, unsavedWork } from "../core/shell/unsavedWork"
import { pathBaseName } from "../assistant/manuscriptPaths"
import { appShortcuts } from "./appShortcuts"
import { useNotify } from "../core/shell/Notifications"
import { zoomCommand } from "./pageZoom"
import { loadWorkspaceWindow, type SectionScreenProps } from "./TabContents"
import { scheduleWorkspacePreload } from "./workspacePreload"
import { useAppKeys } from "./useAppKeys"
import { useMenuCommands } from "./useMenuCommands"
import type { NavTarget, ReferenceTab } from "../core/shell/sessionTabs"
import { openStoredPdfAhead } from "../reader/pdf/loadPdfJs"
import type { SessionTabs } from "./useSessionTabs"

export type VenueSeed = { q: string; n: number }

// The screens do not report a refused write; the store's list stays as the engine last answered.
const withCatch =
  <A extends unknown[]>(write: (...args: A) => Promise<void>) =>
  (...args: A) =>
    void write(...args).catch(() => {})

export function useShellActions(tabs: SessionTabs, store: ManuscriptsStore) {
  const { notify, notifyError } = useNotify()
  const { confirm, confirmDialog } = useConfirm()
  const [paletteOpen, setPaletteOpen] = useState(false)
  const [shortcutsOpen, setShortcutsOpen] = useState(false)
  const [settingsSection, setSettingsSection] = useState<string | null>(null)
  const [profileOpen, setProfileOpen] = useState(false)
  const [newManuscriptOpen, setNewManuscriptOpen] = useState(false)
  const [venueSeed, setVenueSeed] = useState<VenueSeed>()
  const [venueFinderFor, setVenueFinderFor] = useState<Manuscript | null>(null)
  const { nav, openWorkspace, closeWorkspace, openReference, close } = tabs
  const { create: registerManuscript, remove: removeRecord } = store

  useEffect(() => scheduleWorkspacePreload(() => void loadWorkspaceWindow().catch(() => {})), [])

  const readerTabs = useRef<ReferenceTab[]>([])
  readerTabs.current = tabs.tabs.filter((tab): tab is ReferenceTab => tab.kind === "reference")
  useEffect(() => {
    const onOpenReader = (event: Event) => {
      const detail = (event as CustomEvent<ReaderTarget | null>).detail
      if (!detail || typeof detail.filePath !== "string") return
      // A stored PDF that no tab shows yet is read and opened while its tab is laid out.
      const shown = readerTabs.current.some((tab) => tab.target.filePath === detail.filePath)
      if (!shown && !detail.translate && !detail.source) openStoredPdfAhead(detail.filePath, getLibraryBridge())
      openReference(detail)
    }
    window.addEventListener(OPEN_READER_EVENT, onOpenReader)
    return () => window.removeEventListener(OPEN_READER_EVENT, onOpenReader)
  }, [openReference])

  // A deleted paper's tabs, translations included, would show a PDF the store no longer has and its old highlights.
  useEffect(() => {
    const onClosePaperReaders = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail
      const paperIds = new Set(Array.isArray(detail) ? detail : [])
      for (const tab of readerTabs.current) if (tab.target.paperId && paperIds.has(tab.target.paperId)) close(tab.id)
    }
    window.addEventListener(CLOSE_PAPER_READERS_EVENT, onClosePaperReaders)
    return () => window.removeEventListener(CLOSE_PAPER_READERS_EVENT, onClosePaperReaders)
  }, [close])

  // A source line asked for from a compiled PDF: its project's workspace opens and takes the line itself.
  const manuscripts = store.manuscripts
  useEffect(() => {
    const onOpenSource = (event: Event) => {
      const root = (event as CustomEvent<SourceLineRequest | null>).detail?.root
      if (!root) return
      const title = manuscripts.find((m) => m.root === root)?.title ?? pathBaseName(root.replace(/[\\/]+$/, ""))
      openWorkspace({ root, title, openDoc: null })
    }
    window.addEventListener(OPEN_SOURCE_EVENT, onOpenSource)
    return () => window.removeEventListener(OPEN_SOURCE_EVENT, onOpenSource)
  }, [manuscripts, openWorkspace])

  const openSettings = useCallback((section = "account") => {
    setProfileOpen(false)
    setSettingsSection(section)
  }, [])
  const closeSettings = useCallback(() => setSettingsSection(null), [])
  const importReferences = useCallback(() => {
    nav("references")
    setTimeout(() => dispatchWindowEvent(OPEN_IMPORT_EVENT), 0) // After the Library has mounted and listens.
  }, [nav])
  const selectPaper = useCallback(
    (id: string) => {
      nav("references")
      setTimeout(() => dispatchWindowEvent(SELECT_PAPER_EVENT, { id }), 0)
    },
    [nav],
  )
  const navVenues = useCallback(
    (query?: string) => {
      nav("venues")
      if (query) setVenueSeed((was) => ({ q: query, n: (was?.n ?? 0) + 1 }))
    },
    [nav],
  )
  // The record is registered without waiting; only a new manuscript reports a refused registration; the
  // other adoptions (an opened folder, SSH) fail silently, as the folder is already open either way.
  const adopt = useCallback(
    (project: ProjectInfo, onRegisterFailure: (failure: unknown) => void = () => {}) => {
      void registerManuscript({ title: project.name, root: project.root }).catch(onRegisterFailure)
      openWorkspace({ root: project.root, title: project.name, openDoc: null, openedProject: project })
    },
    [registerManuscript, openWorkspace],
  )
  const connectSsh = useCallback(
    async (request: { sshTarget: string; remotePath: string }) => {
      const bridge = getProjectBridge()
      if (!bridge) throw new Error("SSH connection is unavailable in this build")
      adopt(await bridge.connectSsh(request))
    },
    [adopt],
  )
  const createManuscript = useCallback(
    async (name: string, baseDir?: string) => {
      const bridge = getProjectBridge()
      if (!bridge) return
      const failed = (failure: unknown) => notifyError(failure, "Couldn't create the manuscript")
      try {
        adopt(await bridge.create(name, baseDir || manuscriptsDirSetting.get() || null), failed)
      } catch (failure) {
        failed(failure)
      }
    },
    [adopt, notifyError],
  )
  const openFolder = useCallback(async () => {
    try {
      const project = await getProjectBridge()?.open()
      if (project) adopt(project)
    } catch (failure) {
      notifyError(failure, "Couldn't open the folder")
    }
  }, [adopt, notifyError])
  const openManuscript = useCallback(
    (manuscript: Manuscript) => {
      recordRecentManuscript(manuscript.id)
      openWorkspace({ root: manuscript.root ?? null, title: manuscript.title, openDoc: null })
    },
    [openWorkspace],
  )
  // Its workspace closes with it: typing not yet saved there is let go only when the user says so.
  const removeManuscript = useCallback(
    async (manuscript: Manuscript) => {
      const unsaved = manuscript.root ? unsavedWork.filesOf(manuscript.root) : []
      if (unsaved.length > 0 && !(await confirm(discardQuestion(unsaved)))) return
      try {
        await removeRecord(manuscript.id)
        if (manuscript.root) closeWorkspace(manuscript.root)
      } catch (failure) {
        notifyError(failure, "Couldn't remove the manuscript")
      }
    },
    [removeRecord, closeWorkspace, notifyError, confirm],
  )

  const closeVenueFinder = useCallback(() => setVenueFinderFor(null), [])
  // The dialog has closed by the time the engine answers, so the answer is told in a notice; a refused link
  // leaves the Plan as it was.
  const confirmVenue = (candidate: VenueCandidate) => {
    if (!venueFinderFor) return
    const title = venueFinderFor.title
    store
      .linkVenue(venueFinderFor.id, {
        id: candidate.venueId,
        name: candidate.venueName,
        deadline: candidate.deadline,
        deadlineSourceUrl: candidate.deadlineSourceUrl,
      })
      .then(
        () => notify(targetSetText(title), "info"),
        (failure: unknown) => notifyError(failure, TARGET_REFUSED),
      )
  }

  const openNewManuscript = useCallback(() => setNewManuscriptOpen(true), [])
  const closeNewManuscript = useCallback(() => setNewManuscriptOpen(false), [])
  const togglePalette = useCallback(() => setPaletteOpen((was) => !was), [])
  const closePalette = useCallback(() => setPaletteOpen(false), [])
  const toggleShortcuts = useCallback(() => setShortcutsOpen((was) => !was), [])
  const closeShortcuts = useCallback(() => setShortcutsOpen(false), [])
  // The menu bar's accelerators take Ctrl+1…5 before the page sees them; in a text field they do nothing, as
  // the page's own keys do there.
  const navFromMenu = (target: NavTarget) => () => {
    if (!isTextField(document.activeElement)) nav(target)
  }
  const toggleLeftPanel = useCallback(() => dispatchWindowEvent(TOGGLE_LEFT_PANEL_EVENT), [])
  const toggleRightPanel = useCallback(() => dispatchWindowEvent(TOGGLE_RIGHT_PANEL_EVENT), [])
  const shortcuts = useMemo(
    () =>
      appShortcuts({
        togglePalette,
        openSettings: () => openSettings(),
        toggleShortcuts,
        nav,
        toggleLeftPanel,
        toggleRightPanel,
      }),
    [togglePalette, openSettings, toggleShortcuts, nav, toggleLeftPanel, toggleRightPanel],
  )
  useAppKeys(shortcuts, currentHostSource()?.kind === "shell" && getBridge() !== undefined)
  useMenuCommands({
    "new-manuscript": openNewManuscript,
    "open-manuscript": () => void openFolder(),
    "import-references": importReferences,
    settings: () => openSettings(),
    "command-palette": togglePalette,
    shortcuts: toggleShortcuts,
    "nav-plan": navFromMenu("plan"),
    "nav-references": navFromMenu("references"),
    "nav-venues": navFromMenu("venues"),
    "nav-reviews": navFromMenu("reviews"),
    "nav-workspace": navFromMenu("workspace"),
    "toggle-left-panel": toggleLeftPanel,
    "toggle-right-panel": toggleRightPanel,
    "zoom-in": () => zoomCommand("zoom-in"),
    "zoom-out": () => zoomCommand("zoom-out"),
    "zoom-reset": () => zoomCommand("zoom-reset"),
  })

  // A refused deadline write leaves the engine's value shown, and says so.
  const reportFailure =
    <A extends unknown[]>(write: (...args: A) => Promise<void>, text: string) =>
    (...args: A) =>
      void write(...args).catch((failure) => notifyError(failure, text))

  const active = tabs.active
  const planActive = active?.kind === "section" && active.section === "plan"
  const activity = useManuscriptActivity(store.manuscripts, { enabled: planActive })
  const activeRoot = active?.kind === "workspace" ? active.root : null
  const rail: RailContextValue = useMemo(
    () => ({
      manuscripts: store.manuscripts,
      activeRoot,
      onOpenManuscript: openManuscript,
      onRemoveManuscript: (m: Manuscript) => void removeManuscript(m),
    }),
    [store.manuscripts, activeRoot, openManuscript, removeManuscript],
  )

  const screens: SectionScreenProps = {
    onOpenInWorkspace: tabs.openWorkspaceForDoc,
    plan: {
      manuscripts: store.manuscripts,
      activity,
      loading: store.loading,
      error: store.error,
      onNewManuscript: (name, baseDir) => void createManuscript(name, baseDir),
      onOpenInWorkspace: openManuscript,
      onNavVenues: navVenues,
      onSetStatus: (id, status) => void store.setStatus(id, status),
      onSetDeadline: reportFailure(store.setDeadline, "Couldn't set the deadline"),
      onSetVenue: withCatch(store.linkVenue),
      onSetVenueByAI: setVenueFinderFor,
      // As Venues says it: once the engine has agreed, or why it did not.
      onClearVenue: (id) => {
        const title = store.manuscripts.find((m) => m.id === id)?.title ?? ""
        store.clearVenue(id).then(
          () => notify(targetRemovedText(title), "info"),
          (failure: unknown) => notifyError(failure, TARGET_REMOVAL_REFUSED),
        )
      },
      onClearDeadline: reportFailure(store.clearDeadline, "Couldn't clear the deadline"),
      onRemoveManuscript: (id) => {
        const manuscript = store.manuscripts.find((m) => m.id === id)
        if (manuscript) void removeManuscript(manuscript)
      },
    },
    venues: {
      projects: store.manuscripts.map((m) => ({ id: m.id, title: m.title, venue: m.venue?.name, root: m.root })),
      // No deadline in the link, so the manuscript keeps its own.
      onLinkVenue: (name, id, venue) => store.linkVenue(id, { id: venue.id, name }),
      onClearVenue: (id) => store.clearVenue(id),
      seedQuery: venueSeed,
    },
  }

  return {
    rail,
    screens,
    paletteOpen,
    shortcutsOpen,
    settingsSection,
    profileOpen,
    newManuscriptOpen,
    venueSeed,
    venueFinderFor,
    confirmDialog,
    closeVenueFinder,
    confirmVenue,
    shortcuts,
    setProfileOpen,
    openSettings,
    closeSettings,
    importReferences,
    selectPaper,
    navVenues,
    createManuscript,
    connectSsh,
    openFolder,
    openManuscript,
    removeManuscript,
    openNewManuscript,
    closeNewManuscript,
    closePalette,
    closeShortcuts,
  }
}

export type ShellActions = ReturnType<typeof useShellActions>
