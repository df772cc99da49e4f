// The open tabs of the main window, restored once at mount and written back after every change.
import { useCallback, useEffect, useMemo, useReducer } from "react"
import { readText, writeText } from "../core/stores/storage"
import { cancelLeaving } from "../core/shell/typedKeys"
import type { ReaderTarget } from "../core/shell/readerTarget"
import type { ProjectInfo } from "../core/project/projectTypes"
import {
  persistedTabs,
  restoreTabs,
  SESSION_TABS_KEY,
  tabsReducer,
  workspaceTabId,
  type NavTarget,
  type OpenDoc,
} from "../core/shell/sessionTabs"

export type OpenWorkspaceRequest = {
  root: string | null
  title: string
  openDoc?: OpenDoc | null
  openedProject?: ProjectInfo | null
}

export function useSessionTabs() {
  const [state, dispatchNow] = useReducer(tabsReducer, null, () => restoreTabs(readText(SESSION_TABS_KEY)))

  useEffect(() => {
    writeText(SESSION_TABS_KEY, JSON.stringify(persistedTabs(state)))
  }, [state.tabs, state.activeId])

  const isMounted = useCallback((id: string) => state.mounted.includes(id), [state.mounted])
  const operations = useMemo(() => {
    // Whatever switches meanwhile wins over a click still waiting for the keys typed before it.
    const dispatch = (action: Parameters<typeof dispatchNow>[0]) => {
      cancelLeaving()
      dispatchNow(action)
    }
    return {
      nav: (target: NavTarget) => dispatch({ type: "nav", target }),
      openWorkspace: (request: OpenWorkspaceRequest) => dispatch({ type: "openWorkspace", ...request }),
      openWorkspaceForDoc: (doc: OpenDoc) => dispatch({ type: "openWorkspaceForDoc", doc }),
      openReference: (target: ReaderTarget) => dispatch({ type: "openReference", target }),
      pinReference: (id: string) => dispatchNow({ type: "pinReference", id }),
      activate: (id: string) => dispatch({ type: "activate", id }),
      close: (id: string) => dispatch({ type: "close", id }),
      closeWorkspace: (root: string | null) => dispatch({ type: "close", id: workspaceTabId(root) }),
    }
  }, [])
  const active = state.tabs.find((tab) => tab.id === state.activeId) ?? null
  return {
    tabs: state.tabs,
    activeId: state.activeId,
    active,
    isMounted,
    sectionsSeen: state.sectionsSeen,
    ...operations,
  }
}

export type SessionTabs = ReturnType<typeof useSessionTabs>
