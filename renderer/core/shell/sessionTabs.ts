// The main window's open tabs as a pure reducer: one section tab, workspace tabs and reader tabs, with
// preview reader tabs, most-recently-active closing and the record kept in `wq.session.tabs`.
import type { ProjectInfo } from "../project/projectTypes"
import type { ReaderTarget } from "./readerTarget"

export const SECTIONS = ["plan", "references", "venues", "reviews"] as const
export type Section = (typeof SECTIONS)[number]
export type NavTarget = Section | "workspace"

/** A document a workspace tab should show (a library reference record). */
export type OpenDoc = Record<string, unknown>

type TabBase = { id: string; title: string; closeable: boolean }
export type SectionTab = TabBase & { kind: "section"; section: Section }
export type WorkspaceTab = TabBase & {
  kind: "workspace"
  root: string | null
  openDoc: OpenDoc | null
  openedProject: ProjectInfo | null
}
export type ReferenceTab = TabBase & { kind: "reference"; target: ReaderTarget; preview: boolean }
export type SessionTab = SectionTab | WorkspaceTab | ReferenceTab

export type TabState = {
  tabs: SessionTab[]
  activeId: string | null
  mounted: string[]
  sectionsSeen: Section[]
  recent: string[] // Most recently active last.
}

export type TabAction =
  | { type: "activate"; id: string }
  | { type: "nav"; target: NavTarget }
  | {
      type: "openWorkspace"
      root: string | null
      title: string
      openDoc?: OpenDoc | null
      openedProject?: ProjectInfo | null
    }
  | { type: "openWorkspaceForDoc"; doc: OpenDoc }
  | { type: "openReference"; target: ReaderTarget }
  | { type: "pinReference"; id: string }
  | { type: "close"; id: string }

export const SESSION_TABS_KEY = "wq.session.tabs"
export const SECTION_ID = "section"
export const EMPTY_TABS: TabState = { tabs: [], activeId: null, mounted: [], sectionsSeen: [], recent: [] }

const SECTION_TITLES: Record<Section, string> = {
  plan: "Plan",
  references: "Library",
  venues: "Venues",
  reviews: "Reviews",
}

export const sectionTabTitle = (section: Section) => "Home · " + SECTION_TITLES[section]
export const isSection = (value: unknown): value is Section => (SECTIONS as readonly unknown[]).includes(value)
export const workspaceTabId = (root: string | null) => "workspace:" + (root ?? "")
export const referenceTabId = (target: ReaderTarget) =>
  "reference:" + target.filePath + (target.translate ? "#" + target.translate.lang : "")

function emptyWorkspace(openDoc: OpenDoc | null = null): WorkspaceTab {
  return {
    id: workspaceTabId(null),
    kind: "workspace",
    title: "Workspace",
    closeable: true,
    root: null,
    openDoc,
    openedProject: null,
  }
}

function activated(state: TabState, id: string): TabState {
  return {
    ...state,
    activeId: id,
    mounted: state.mounted.includes(id) ? state.mounted : [...state.mounted, id],
    recent: [...state.recent.filter((other) => other !== id), id],
  }
}

const replaceTab = (tabs: SessionTab[], tab: SessionTab) => tabs.map((other) => (other.id === tab.id ? tab : other))
const lastWorkspace = (tabs: SessionTab[]) => tabs.findLast((tab): tab is WorkspaceTab => tab.kind === "workspace")

export function tabsReducer(state: TabState, action: TabAction): TabState {
  switch (action.type) {
    case "activate":
      return state.tabs.some((tab) => tab.id === action.id) ? activated(state, action.id) : state
    case "nav":
      return navigate(state, action.target)
    case "openWorkspace": {
      const id = workspaceTabId(action.root)
      const existing = state.tabs.find((tab): tab is WorkspaceTab => tab.id === id && tab.kind === "workspace")
      const tab: WorkspaceTab = existing
        ? {
            ...existing,
            title: action.title,
            // Given means set, null included: opening a manuscript again clears the document it showed.
            openDoc: action.openDoc !== undefined ? action.openDoc : existing.openDoc,
            openedProject: action.openedProject !== undefined ? action.openedProject : existing.openedProject,
          }
        : {
            id,
            kind: "workspace",
            title: action.title,
            closeable: true,
            root: action.root,
            openDoc: action.openDoc ?? null,
            openedProject: action.openedProject ?? null,
          }
      return activated({ ...state, tabs: existing ? replaceTab(state.tabs, tab) : [...state.tabs, tab] }, id)
    }
    case "openWorkspaceForDoc": {
      const active = state.tabs.find((tab) => tab.id === state.activeId)
      const target = active?.kind === "workspace" ? active : lastWorkspace(state.tabs)
      if (!target) {
        const tab = emptyWorkspace(action.doc)
        return activated({ ...state, tabs: [...state.tabs, tab] }, tab.id)
      }
      return activated({ ...state, tabs: replaceTab(state.tabs, { ...target, openDoc: action.doc }) }, target.id)
    }
    case "openReference":
      return openReference(state, action.target)
    case "pinReference":
      return {
        ...state,
        tabs: state.tabs.map((tab) =>
          tab.id === action.id && tab.kind === "reference" && tab.preview ? { ...tab, preview: false } : tab,
        ),
      }
    case "close":
      return close(state, action.id)
    default: {
      const never: never = action
      return never
    }
  }
}

function navigate(state: TabState, target: NavTarget): TabState {
  if (isSection(target)) {
    const title = sectionTabTitle(target)
    const existing = state.tabs.find((tab) => tab.kind === "section")
    const tab: SectionTab = { id: SECTION_ID, kind: "section", title, closeable: true, section: target }
    const tabs = existing ? replaceTab(state.tabs, tab) : [tab, ...state.tabs]
    const sectionsSeen = state.sectionsSeen.includes(target) ? state.sectionsSeen : [...state.sectionsSeen, target]
    return activated({ ...state, tabs, sectionsSeen }, SECTION_ID)
  }
  const active = state.tabs.find((tab) => tab.id === state.activeId)
  if (active?.kind === "workspace") return state
  const last = lastWorkspace(state.tabs)
  if (last) return activated(state, last.id)
  const tab = emptyWorkspace()
  return activated({ ...state, tabs: [...state.tabs, tab] }, tab.id)
}

function openReference(state: TabState, target: ReaderTarget): TabState {
  const id = referenceTabId(target)
  const title = target.title || target.filePath.split(/[\\/]/).pop() || target.filePath
  const existing = state.tabs.find((tab) => tab.id === id)
  if (existing?.kind === "reference")
    return activated({ ...state, tabs: replaceTab(state.tabs, { ...existing, title, target }) }, id)
  if (target.translate) {
    const plainId = referenceTabId({ ...target, translate: undefined })
    const tabs = state.tabs.map((tab) =>
      tab.id === plainId && tab.kind === "reference" ? { ...tab, preview: false } : tab,
    )
    const tab: ReferenceTab = { id, kind: "reference", title, closeable: true, target, preview: false }
    return activated({ ...state, tabs: [...tabs, tab] }, id)
  }
  const tab: ReferenceTab = { id, kind: "reference", title, closeable: true, target, preview: true }
  const preview = state.tabs.find((other) => other.kind === "reference" && other.preview)
  if (!preview) return activated({ ...state, tabs: [...state.tabs, tab] }, id)
  return activated(
    {
      ...state,
      tabs: state.tabs.map((other) => (other.id === preview.id ? tab : other)),
      mounted: state.mounted.filter((other) => other !== preview.id),
      recent: state.recent.filter((other) => other !== preview.id),
    },
    id,
  )
}

function close(state: TabState, id: string): TabState {
  const position = state.tabs.findIndex((tab) => tab.id === id)
  if (position < 0 || !state.tabs[position].closeable) return state
  const tabs = state.tabs.filter((tab) => tab.id !== id)
  const next: TabState = {
    ...state,
    tabs,
    mounted: state.mounted.filter((other) => other !== id),
    sectionsSeen: state.tabs[position].kind === "section" ? [] : state.sectionsSeen,
    recent: state.recent.filter((other) => other !== id),
  }
  if (state.activeId !== id) return next
  const previous = next.recent.findLast((other) => tabs.some((tab) => tab.id === other))
  const successor = previous ?? tabs[position - 1]?.id ?? tabs[position]?.id
  return successor ? activated(next, successor) : { ...next, activeId: null }
}

/// The tabs kept from the last run; anything unreadable is skipped, one entry at a time.
export function restoreTabs(text: string | null): TabState {
  let saved: unknown
  try {
    saved = text === null ? null : JSON.parse(text)
  } catch {
    return EMPTY_TABS
  }
  if (typeof saved !== "object" || saved === null || !Array.isArray((saved as { tabs?: unknown }).tabs))
    return EMPTY_TABS
  const { tabs: entries, activeId } = saved as { tabs: unknown[]; activeId?: unknown }
  const tabs: SessionTab[] = []
  for (const entry of entries) {
    if (typeof entry !== "object" || entry === null) continue
    const { id, title, kind, section, root } = entry as Record<string, unknown>
    if (typeof id !== "string" || typeof title !== "string") continue
    if (kind === "section") {
      if (tabs.some((tab) => tab.kind === "section")) continue // Only one section tab can exist.
      tabs.push({
        id: SECTION_ID,
        kind: "section",
        title,
        closeable: true,
        section: isSection(section) ? section : "plan",
      })
    } else if (kind === "workspace") {
      tabs.push({
        id,
        kind: "workspace",
        title,
        closeable: true,
        root: typeof root === "string" ? root : null,
        openDoc: null,
        openedProject: null,
      })
    }
  }
  if (tabs.length === 0) return EMPTY_TABS
  const active = tabs.some((tab) => tab.id === activeId) ? (activeId as string) : tabs[tabs.length - 1].id
  const sectionTab = tabs.find((tab): tab is SectionTab => tab.kind === "section")
  return {
    tabs,
    activeId: active,
    mounted: [active],
    sectionsSeen: sectionTab ? [sectionTab.section] : [],
    recent: [active],
  }
}

/// The record written after every change: section and workspace tabs only.
export type PersistedTab =
  | { id: string; kind: "section"; title: string; section: Section }
  | { id: string; kind: "workspace"; title: string; root: string | null }

export function persistedTabs(state: TabState): { tabs: PersistedTab[]; activeId: string | null } {
  const tabs = state.tabs.flatMap((tab): PersistedTab[] => {
    switch (tab.kind) {
      case "section":
        return [{ id: tab.id, kind: tab.kind, title: tab.title, section: tab.section }]
      case "workspace":
        return [{ id: tab.id, kind: tab.kind, title: tab.title, root: tab.root }]
      case "reference":
        return []
    }
  })
  const activeKept = tabs.some((tab) => tab.id === state.activeId)
  return { tabs, activeId: activeKept ? state.activeId : (tabs[tabs.length - 1]?.id ?? null) }
}
