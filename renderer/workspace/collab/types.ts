// The records of a live-collaboration session and what `useLiveCollab` hands the window; what the session keeps in
// its shared document is in collabRecords.
import type { Awareness } from "y-protocols/awareness"
import type { Text as SharedText } from "yjs"
import type { CollabSession } from "./CollabSession"

export type CollabStatus = "off" | "connecting" | "connected" | "local-only" | "mismatch" | "error"

export type CollabParticipant = { clientId: number; name: string; color: string }

export type CollabState = {
  status: CollabStatus
  /** Synced, and the room belongs to this project: only then is anything written to disk. */
  ready: boolean
  roomId: string | null
  invite: string | null
  session: CollabSession | null
  awareness: Awareness | null
  participants: CollabParticipant[]
  /** Paths whose last write to disk failed; they are tried again at the next flush. */
  failedPaths: string[]
  /** Increased on every document update and awareness change, so that views re-read the session. */
  version: number
  /** Starts or joins a session (an invite "room#secret" or a room id) and answers the room id. */
  start: (invite?: string) => string
  leave: () => void
  /** Completes when every changed file is on disk; fails when any write failed. */
  flush: () => Promise<void>
  /** Whether a flush has anything to write: a file changed since it was last written, or whose write failed. */
  unwritten: () => boolean
  /**
   * The shared text of a file for an editor, created from `text` when the room has none; `disk` is what the
   * project holds now. Null unless `ready`.
   */
  openShared: (path: string, text: string, disk: string) => SharedText | null
  /** Brings a file's disk text into the session when something outside it changed the file; answers whether. */
  injectDisk: (path: string, disk: string) => boolean
}
