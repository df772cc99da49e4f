import type * as Y from "yjs"

export type CollabSyncServer = {
  /** "127.0.0.1:port", what the session's provider takes as its host. */
  host: string
  url: string
  rooms: Map<string, { doc: Y.Doc; secret: string | null }>
  connections: { roomId: string; secret: string }[]
  close(): Promise<void>
}

export function startCollabSyncServer(options?: { party?: string; port?: number }): Promise<CollabSyncServer>
