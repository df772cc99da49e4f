// "fenk:project-written": a file of a project now holds new text on disk, saved by the user or written by the
// assistant. Background builds follow it, and version lists reload once the automatic version is in.
import { dispatchWindowEvent } from "../kit"

export const PROJECT_WRITTEN_EVENT = "fenk:project-written"

export type ProjectWritten = { root: string; path: string }

export const announceProjectWritten = (written: ProjectWritten) => dispatchWindowEvent(PROJECT_WRITTEN_EVENT, written)
