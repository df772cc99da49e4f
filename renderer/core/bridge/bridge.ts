// `window.fenk`: the one object through which renderer modules reach the desktop shell. Created once when
// the entry script loads, over the shell's transport or a substitute host; absent in a plain browser.
import { createProjectBridge, type ProjectBridge } from "../project/projectBridge"
import { createDroppedPaths, installDropBridge } from "./dropBridge"
import { createEmitter } from "./emitter"
import { findHostSource, hostInvoke, hostListen, setHostSource, type HostSource } from "./hostTransport"
import { createLibraryBridge, type LibraryBridge } from "./libraryBridge"
import { routeMenuCommand, showUpdateMessage } from "./menuCommands"
import { detectPlatform, type HostPlatform } from "./platform"
import { startResumeDetector } from "./resumeDetector"

import type { EngineInfo } from "../engine/engineTransport"

export type { EngineInfo }

/// The `code` of the key the shell sends the page to quit, behind the keys typed before it: F24, which no one types.
export const QUIT_KEY_CODE = "F24"
/// The `code` of the key the shell queues behind the keys typed before each click of the primary button: F23.
export const TYPED_KEYS_MARKER_CODE = "F23"

export type EngineHostStatus = "starting" | "warming" | "ready" | "restarting" | "failed"

export type EngineStatusEvent = { status: EngineHostStatus; generation: number; reason?: string }

export type FenkBridge = {
  platform: HostPlatform
  versions: Record<string, never>
  getEngineInfo(): Promise<EngineInfo | null>
  getEngineStatus(): Promise<EngineStatusEvent | null>
  onEngineStatus(handler: (event: EngineStatusEvent) => void): () => void
  restartEngine(): Promise<null>
  onMenuCommand(handler: (id: string) => void): () => void
  onResumed(handler: (event: "resume") => void): () => void
  /** Whether the page holds unsaved work: the shell asks before quitting only while it does. */
  setUnsavedWork(unsaved: boolean): Promise<null>
  /** Quit, Ctrl+Q or the window's close button, while the page said it holds unsaved work. */
  onQuitRequested(handler: () => void): () => void
  /**
   * The page got the shell's quit key (`QUIT_KEY_CODE`): answers whether the quit is now the page's to carry out,
   * false when the shell was not waiting for it or stopped waiting.
   */
  takeQuit(): Promise<boolean>
  quit(): Promise<null>
  /** Removes everything the web view keeps on disk for the page (local storage, caches); the page reloads after. */
  clearWebData(): Promise<null>
  /** The assistant's agent client; attached by the assistant module. */
  agent?: unknown
  library: LibraryBridge
  project: ProjectBridge
}

declare global {
  interface Window {
    fenk?: FenkBridge
  }
}

function toEngineInfo(answer: unknown): EngineInfo | null {
  if (typeof answer !== "object" || answer === null) return null
  const { baseUrl, token } = answer as { baseUrl?: unknown; token?: unknown }
  return { baseUrl: baseUrl as string, token: token as string }
}

/// Builds a bridge over the given host and makes that host the one `hostInvoke` and `hostListen` use.
export function createBridge(source: HostSource, win: Window = window): FenkBridge {
  setHostSource(source)
  const menu = createEmitter<string>()
  const resume = createEmitter<"resume">()
  const dropped = createDroppedPaths()
  let menuListening = false
  let resumeRunning = false

  const installMenuListener = () => {
    if (menuListening) return
    menuListening = true
    const update = () => {
      if (source.kind === "substitute") return
      void showUpdateMessage(hostInvoke).catch(() => {})
    }
    hostListen("menu:command", (payload) => routeMenuCommand(payload, menu, update))
  }

  const bridge: FenkBridge = {
    // The shell names its platform too: WebKitGTK may present a macOS user agent for site quirks.
    platform: detectPlatform(source.host.platform, win.navigator.userAgent),
    versions: {},
    getEngineInfo: async () => toEngineInfo(await hostInvoke("engine_connection")),
    getEngineStatus: () => hostInvoke<EngineStatusEvent | null>("engine_state"),
    onEngineStatus: (handler) => hostListen<EngineStatusEvent>("engine:status", handler),
    restartEngine: () => hostInvoke<null>("engine_restart"),
    onMenuCommand(handler) {
      installMenuListener()
      return menu.subscribe(handler)
    },
    onResumed(handler) {
      if (!resumeRunning) {
        resumeRunning = true
        startResumeDetector(resume)
      }
      return resume.subscribe(handler)
    },
    setUnsavedWork: (unsaved) => hostInvoke<null>("app_set_unsaved_edits", { unsaved }),
    onQuitRequested: (handler) => hostListen("app:quit-requested", () => handler()),
    takeQuit: async () => (await hostInvoke<boolean>("app_take_quit")) === true,
    quit: () => hostInvoke<null>("plugin:process|exit", { code: 0 }),
    clearWebData: () => hostInvoke<null>("app_clear_web_data"),
    library: createLibraryBridge(hostInvoke, dropped.pathForFile),
    project: createProjectBridge({ invoke: hostInvoke, listen: hostListen }),
  }
  installMenuListener()
  if (source.kind === "shell") installDropBridge(source.host, dropped, win)
  return bridge
}

/// Creates `window.fenk` once, when the page runs inside the shell or a substitute host is present.
export function installBridge(win: Window = window): FenkBridge | undefined {
  if (win.fenk !== undefined) return win.fenk
  const source = findHostSource(win)
  if (!source) return undefined
  win.fenk = createBridge(source, win)
  return win.fenk
}

export function getBridge(): FenkBridge | undefined {
  return typeof window === "undefined" ? undefined : window.fenk
}

export function getProjectBridge(): ProjectBridge | undefined {
  return getBridge()?.project
}

export function getLibraryBridge(): LibraryBridge | undefined {
  return getBridge()?.library
}
