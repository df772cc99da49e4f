// The workspace's own tabs as a pure reducer: editor tabs (one preview tab that the next preview replaces,
// pinned tabs that stay), at most one version tab, and reference tabs.
import { pathBaseName } from "../assistant/manuscriptPaths"

export type WorkspaceTabKind = "editor" | "reference" | "version"

export type WorkspaceTab = {
  id: string
  kind: WorkspaceTabKind
  title: string
  payload: Record<string, unknown>
  preview: boolean
}

export type WorkspaceTabsState = { tabs: WorkspaceTab[]; activeId: string | null }

export type WorkspaceTabsAction =
  | { type: "open"; tab: Omit<WorkspaceTab, "preview"> }
  | { type: "openPreview"; tab: Omit<WorkspaceTab, "preview"> }
  | { type: "pin"; id: string }
  | { type: "close"; id: string }
  | { type: "closeByKind"; kind: WorkspaceTabKind }
  | { type: "activate"; id: string }
  | { type: "renamePath"; from: string; to: string }

export const NO_WORKSPACE_TABS: WorkspaceTabsState = { tabs: [], activeId: null }

export const editorTabId = (path: string) => "editor:" + path

/// `alone`: the file in an editor of its own, though the continuous manuscript shows it too.
export const editorTab = (path: string, alone = false): Omit<WorkspaceTab, "preview"> => ({
  id: editorTabId(path),
  kind: "editor",
  title: pathBaseName(path),
  payload: alone ? { path, alone } : { path },
})

export const tabAlone = (tab: WorkspaceTab | null | undefined) => tab?.kind === "editor" && tab.payload.alone === true
const aloneOf = (tab: WorkspaceTab) => (tabAlone(tab) ? { alone: true } : {})

/// Where `path` is after `from` was renamed to `to` (a file, or a folder with everything in it); null if unmoved.
export function movedPath(path: string, from: string, to: string): string | null {
  if (path === from) return to
  return path.startsWith(from + "/") ? to + path.slice(from.length) : null
}

export const tabPath = (tab: WorkspaceTab | null | undefined): string | null =>
  tab?.kind === "editor" && typeof tab.payload.path === "string" ? tab.payload.path : null

// Moving away from a preview tab closes it.
function activate(state: WorkspaceTabsState, id: string): WorkspaceTabsState {
  if (state.activeId === null || state.activeId === id) return { ...state, activeId: id }
  const current = state.tabs.find((tab) => tab.id === state.activeId)
  const tabs = current?.preview ? state.tabs.filter((tab) => tab !== current) : state.tabs
  return { tabs, activeId: id }
}

export function workspaceTabsReducer(state: WorkspaceTabsState, action: WorkspaceTabsAction): WorkspaceTabsState {
  switch (action.type) {
    case "open": {
      const next = activate(state, action.tab.id)
      const exists = next.tabs.some((tab) => tab.id === action.tab.id)
      const tabs = exists
        ? next.tabs.map((tab) => (tab.id === action.tab.id ? { ...tab, ...action.tab, preview: false } : tab))
        : [...next.tabs, { ...action.tab, preview: false }]
      return { tabs, activeId: action.tab.id }
    }
    case "openPreview": {
      if (state.tabs.some((tab) => tab.id === action.tab.id)) {
        // The file's tab as it is: one of its own stays so.
        const merged = state.tabs.map((tab) =>
          tab.id === action.tab.id
            ? { ...tab, ...action.tab, payload: { ...action.tab.payload, ...aloneOf(tab) } }
            : tab,
        )
        return activate({ ...state, tabs: merged }, action.tab.id)
      }
      const added = { ...action.tab, preview: true }
      const active = state.tabs.find((tab) => tab.id === state.activeId)
      if (active?.preview) return { tabs: state.tabs.map((tab) => (tab === active ? added : tab)), activeId: added.id }
      return { tabs: [...state.tabs.filter((tab) => !tab.preview), added], activeId: added.id }
    }
    case "pin":
      return { ...state, tabs: state.tabs.map((tab) => (tab.id === action.id ? { ...tab, preview: false } : tab)) }
    case "close": {
      const index = state.tabs.findIndex((tab) => tab.id === action.id)
      if (index < 0) return state
      const tabs = state.tabs.filter((_, i) => i !== index)
      if (state.activeId !== action.id) return { ...state, tabs }
      return { tabs, activeId: (tabs[index - 1] ?? tabs[index])?.id ?? null }
    }
    case "closeByKind": {
      const tabs = state.tabs.filter((tab) => tab.kind !== action.kind)
      const keepsActive = tabs.some((tab) => tab.id === state.activeId)
      return { tabs, activeId: keepsActive ? state.activeId : (tabs[tabs.length - 1]?.id ?? null) }
    }
    case "activate":
      return state.tabs.some((tab) => tab.id === action.id) ? activate(state, action.id) : state
    case "renamePath": {
      // A renamed file, or any file in a renamed folder, keeps its tab in place with its preview flag and focus.
      let activeId = state.activeId
      const tabs = state.tabs.map((tab) => {
        const path = tabPath(tab)
        const to = path === null ? null : movedPath(path, action.from, action.to)
        if (to === null) return tab
        if (tab.id === state.activeId) activeId = editorTabId(to)
        return { ...tab, ...editorTab(to, tabAlone(tab)) }
      })
      return { tabs, activeId }
    }
    default: {
      const unknown: never = action
      return unknown
    }
  }
}
