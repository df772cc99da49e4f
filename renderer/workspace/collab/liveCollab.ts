// One window's live session: the shared document, its transport and presence, and the writes of the shared
// files back into the project. The hook `useLiveCollab` holds one of these; tests drive it directly.
//
//   off ──start──▶ connecting ──synced──▶ connected     (the room is this project's: ready)
//    ▲  (no server) │    │          └────▶ mismatch      (another project's room: never written to disk)
//    │  local-only ◀┘    └─15 s──▶ error ──synced──▶ connected / mismatch
//    └───────────── leave, or another project ──────────
import YProvider from "y-partyserver/provider"
import { Awareness } from "y-protocols/awareness"
import type * as Y from "yjs"
import { dispatchWindowEvent } from "../../core/kit/panelEvents"
import { pendingSaves } from "../../core/shell/pendingSaves"
import type { ProjectBridge } from "../../core/project/projectBridge"
import { COLLAB_FLUSHED_EVENT } from "../useExternalChangeSync"
import { CollabSession } from "./CollabSession"
import {
  COLLAB_FLUSH_DELAY_MS,
  COLLAB_SYNC_TIMEOUT_MS,
  inviteText,
  isSafeColor,
  paletteColor,
  parseInvite,
  projectKeyFromRoot,
  randomHex,
  serverHost,
} from "./collabIds"
import { readCollabServer } from "./collabServer"
import { isEditableSessionFile } from "./sessionPaths"
import type { CollabParticipant, CollabState, CollabStatus } from "./types"

export const COLLAB_PARTY = "collab"

/** What the session needs of a transport: the synced report and an end. */
export type CollabProvider = {
  on(event: "synced", handler: (synced: boolean) => void): void
  destroy(): void
}

export type ProviderOptions = { party: string; params: Record<string, string>; awareness: Awareness }

export type LiveCollabDeps = {
  bridge: () => Pick<ProjectBridge, "writeSessionFile"> | undefined
  readServer?: () => string
  createProvider?: (host: string, room: string, doc: Y.Doc, options: ProviderOptions) => CollabProvider
  syncTimeoutMs?: number
  flushDelayMs?: number
  /** Files the last flush before leaving could not write: their shared text, which the session then drops. */
  onUnwritten?: (root: string, files: Record<string, string>) => void
}

export type LiveCollab = ReturnType<typeof createLiveCollab>

type Live = {
  session: CollabSession
  awareness: Awareness
  provider: CollabProvider | null
  root: string | null
  roomId: string
  /** Per path, the text this session last wrote to disk, or found there when it first opened the file. */
  lastWritten: Map<string, string>
  syncTimer: ReturnType<typeof setTimeout> | undefined
  flushTimer: ReturnType<typeof setTimeout> | undefined
  /** Changes of the shared files since the session began: a flush is complete only if none came during it. */
  changes: number
}

/// What the quit question calls the session's files when they could not be written before quitting.
const PENDING_LABEL = "The live session's files"

// The server is the one road between peers: no shortcut between windows that would skip its room secret.
const defaultProvider = (host: string, room: string, doc: Y.Doc, options: ProviderOptions): CollabProvider =>
  new YProvider(host, room, doc, { ...options, disableBc: true })

const flushFailure = (count: number) =>
  new Error(`Could not write ${count} live-session file${count === 1 ? "" : "s"} to disk.`)

export function createLiveCollab(deps: LiveCollabDeps) {
  const readServer = deps.readServer ?? readCollabServer
  const createProvider = deps.createProvider ?? defaultProvider
  const syncTimeoutMs = deps.syncTimeoutMs ?? COLLAB_SYNC_TIMEOUT_MS
  const flushDelayMs = deps.flushDelayMs ?? COLLAB_FLUSH_DELAY_MS

  let root: string | null = null
  let userName = ""
  let live: Live | null = null
  const listeners = new Set<() => void>()

  const off = {
    status: "off" as CollabStatus,
    ready: false,
    roomId: null,
    invite: null,
    session: null,
    awareness: null,
    participants: [] as CollabParticipant[],
    failedPaths: [] as string[],
  }
  let state: CollabState = {
    ...off,
    version: 0,
    start,
    leave: () => void leave(),
    flush,
    unwritten,
    openShared,
    injectDisk,
  }
  const set = (next: Partial<CollabState>) => {
    state = { ...state, ...next }
    for (const listener of [...listeners]) listener()
  }
  const bump = () => set({ version: state.version + 1 })

  function markSynced(l: Live, status: CollabStatus) {
    clearTimeout(l.syncTimer)
    const key = projectKeyFromRoot(l.root)
    if (l.session.claimProject(key) !== key) set({ status: "mismatch", ready: false })
    else set({ status, ready: true })
  }

  function start(invite?: string): string {
    if (live) return live.roomId
    const { roomId, secret: invited } = parseInvite(invite)
    const server = readServer()
    const secret = invited ?? (server ? randomHex() : "")
    const session = new CollabSession()
    const awareness = new Awareness(session.doc)
    const l: Live = {
      session,
      awareness,
      provider: null,
      root,
      roomId,
      lastWritten: new Map(),
      syncTimer: undefined,
      flushTimer: undefined,
      changes: 0,
    }
    live = l
    set({
      status: server ? "connecting" : "local-only",
      ready: false,
      roomId,
      invite: inviteText(roomId, secret),
      session,
      awareness,
      failedPaths: [],
    })
    if (server) {
      // A dropped connection changes nothing shown: before the first sync the status already says connecting
      // (or error), and after it a connected session stays connected while the provider retries.
      const provider = createProvider(serverHost(server), roomId, session.doc, {
        party: COLLAB_PARTY,
        params: { t: secret },
        awareness,
      })
      l.provider = provider
      provider.on("synced", (synced) => {
        if (synced && live === l) markSynced(l, "connected")
      })
      l.syncTimer = setTimeout(() => {
        if (live === l && !state.ready) set({ status: "error" })
      }, syncTimeoutMs)
    } else {
      markSynced(l, "local-only")
    }
    awareness.setLocalStateField("user", { name: userName || "Anonymous", color: paletteColor(session.doc.clientID) })
    const onPresence = () => {
      if (live !== l) return
      safePresence(awareness)
      set({ participants: participantsOf(awareness), version: state.version + 1 })
    }
    // First among the listeners, so the editor's remote cursors only ever see safe colours.
    awareness.on("change", onPresence)
    awareness.on("update", () => safePresence(awareness))
    onPresence()
    session.doc.on("update", () => {
      if (live !== l) return
      bump()
      l.changes++
      clearTimeout(l.flushTimer)
      // Its failure shows in `failedPaths`; the next change tries again.
      l.flushTimer = setTimeout(() => void flush().catch(() => {}), flushDelayMs)
      // Until written, the changes are held, so quitting or erasing writes them first.
      pendingSaves.hold(l, {
        label: PENDING_LABEL,
        flush: () => {
          clearTimeout(l.flushTimer)
          return flush()
        },
      })
    })
    return roomId
  }

  const toWrite = (l: Live) =>
    Object.entries(l.session.snapshotFiles()).filter(
      ([path, text]) => l.lastWritten.get(path) !== text && isEditableSessionFile(path, text),
    )

  function unwritten(): boolean {
    const l = live
    return !!l && !!l.root && state.ready && toWrite(l).length > 0
  }

  async function flush(): Promise<void> {
    const l = live
    const write = deps.bridge()?.writeSessionFile
    if (l && (!l.root || !write)) pendingSaves.release(l) // Nowhere to write them.
    if (!l || !l.root || !write || !state.ready) return
    const changes = l.changes
    const failed: string[] = []
    let written = 0
    for (const [path, text] of toWrite(l)) {
      try {
        await write(l.root, path, text)
        l.lastWritten.set(path, text)
        written++
      } catch {
        failed.push(path)
      }
    }
    if (failed.length === 0 && l.changes === changes) pendingSaves.release(l)
    if (live !== l) return
    set({ failedPaths: failed })
    if (written > 0) dispatchWindowEvent(COLLAB_FLUSHED_EVENT)
    if (failed.length > 0) throw flushFailure(failed.length)
  }

  function teardown() {
    const l = live
    if (!l) return
    clearTimeout(l.syncTimer)
    clearTimeout(l.flushTimer)
    pendingSaves.release(l)
    live = null
    l.provider?.destroy()
    l.awareness.destroy()
    l.session.doc.destroy()
    set({ ...off })
  }

  async function leave(): Promise<void> {
    const l = live
    if (!l) return
    clearTimeout(l.flushTimer)
    if (state.ready) await flush().catch(() => {})
    if (live !== l) return
    const failed = state.failedPaths
    const snapshot = l.session.snapshotFiles()
    teardown()
    if (l.root && failed.length > 0)
      deps.onUnwritten?.(l.root, Object.fromEntries(failed.map((path) => [path, snapshot[path] ?? ""])))
  }

  function openShared(path: string, text: string, disk: string): Y.Text | null {
    if (!live || !state.ready) return null
    if (!live.lastWritten.has(path)) live.lastWritten.set(path, disk)
    return live.session.openFile(path, text)
  }

  /// Only a disk text this session did not write itself is news: the disk lags the shared text by a flush,
  /// and injecting that lag would undo everyone's latest edits.
  function injectDisk(path: string, disk: string): boolean {
    if (!live || !state.ready || !live.session.getText(path)) return false
    if (live.lastWritten.get(path) === disk) return false
    live.lastWritten.set(path, disk)
    return live.session.injectExternal(path, disk)
  }

  return {
    get: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener)
      return () => void listeners.delete(listener)
    },
    start,
    leave,
    flush,
    /// The window's project: a session of another project is left, its last changes written first.
    setRoot(next: string | null) {
      root = next
      if (live && live.root !== next) void leave()
    },
    setUserName(name: string) {
      userName = name
      live?.awareness.setLocalStateField("user", {
        name: name || "Anonymous",
        color: paletteColor(live.session.doc.clientID),
      })
    },
    /// The window is going away: no flush, only the ends of everything.
    dispose: teardown,
  }
}

/// Peers' colours end up in style attributes of the editor's remote cursors: anything but a hex colour is
/// replaced, in the local copy of their presence, by the palette's.
function safePresence(awareness: Awareness) {
  for (const [clientId, presence] of awareness.getStates()) {
    const user = (presence as { user?: Record<string, unknown> }).user
    if (clientId === awareness.clientID || typeof user !== "object" || user === null) continue
    if (!isSafeColor(user.color)) user.color = paletteColor(clientId)
    if (user.colorLight !== undefined && !isSafeColor(user.colorLight)) delete user.colorLight
  }
}

function participantsOf(awareness: Awareness): CollabParticipant[] {
  return [...awareness.getStates()].map(([clientId, presence]) => {
    const user = (presence as { user?: { name?: unknown; color?: unknown } }).user
    return {
      clientId,
      name: typeof user?.name === "string" && user.name ? user.name : "Anonymous",
      color: isSafeColor(user?.color) ? user.color : paletteColor(clientId),
    }
  })
}
