// What the collaboration panel and the toolbar control say about a session: its status, whose chip is the
// user's own, and the warning about files that could not be written.
import type { CollabParticipant, CollabStatus } from "./types"

export const collabStatusLabels: Record<CollabStatus, string> = {
  off: "Off",
  connecting: "Connecting…",
  connected: "Connected",
  "local-only": "Local-only — no sync server configured",
  mismatch: "This room belongs to a different project",
  error: "Couldn’t reach the sync server",
}

export const collabStatusColors: Record<CollabStatus, string> = {
  off: "var(--text-tertiary)",
  connecting: "var(--color-warning)",
  connected: "var(--color-success)",
  "local-only": "var(--text-tertiary)",
  mismatch: "var(--color-error)",
  error: "var(--color-error)",
}

/// The name the user goes by in a session.
export const collabUserName = (name: string) => name || "Anonymous"

/// The user's own presence: the first participant with the user's name, in awareness order.
export const findMe = (participants: readonly CollabParticipant[], userName: string) =>
  participants.find((participant) => participant.name === collabUserName(userName)) ?? null

const SHOWN_FAILED_PATHS = 3

export function failedWritesText(paths: readonly string[]): string {
  const shown = paths.slice(0, SHOWN_FAILED_PATHS).join(", ") + (paths.length > SHOWN_FAILED_PATHS ? "…" : "")
  const files = paths.length === 1 ? "file" : "files"
  return `Couldn’t write ${paths.length} ${files} to disk: ${shown}. They’ll retry on the next change.`
}
