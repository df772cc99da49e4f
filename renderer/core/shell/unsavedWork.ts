// The unsaved work of every open workspace, for the question the app asks before it quits: each workspace
// publishes its unsaved files and how to save them, and withdraws them when they are saved or it closes.
import type { ConfirmOptions } from "../kit/ConfirmDialog"
import { createListeners } from "../stores/store"

export type UnsavedWork = {
  project: string
  /** The workspace's project folder: removing its manuscript closes the workspace. */
  root: string | null
  files: readonly string[]
  /** Rejects, with the reason, when a file cannot be saved. */
  saveAll: () => Promise<void>
}

export function createUnsavedWorkRegistry() {
  const published = new Map<object, UnsavedWork>()
  const listeners = createListeners()
  let snapshot: readonly UnsavedWork[] = []

  return {
    /// `work` null, or without files, withdraws what `owner` published.
    publish(owner: object, work: UnsavedWork | null) {
      if (work && work.files.length > 0) published.set(owner, work)
      else if (!published.delete(owner)) return
      snapshot = [...published.values()]
      listeners.notify()
    },
    get: () => snapshot,
    subscribe: listeners.add,
    /// The files that closing the workspace of `root` would lose.
    filesOf: (root: string): readonly string[] => snapshot.find((work) => work.root === root)?.files ?? [],
    /// Every workspace saves, each in full even when another fails; the first failure is the answer.
    async saveAll() {
      const results = await Promise.allSettled(snapshot.map((work) => work.saveAll()))
      const failed = results.find((result) => result.status === "rejected")
      if (failed) throw failed.reason
    },
  }
}

export const unsavedWork = createUnsavedWorkRegistry()

/// The question before unsaved edits are let go.
export const discardQuestion = (paths: readonly string[]): ConfirmOptions => ({
  title:
    paths.length === 1
      ? `Discard unsaved changes to ${paths[0]}?`
      : `Discard unsaved changes to ${paths.length} files?`,
  confirmLabel: "Discard",
  danger: true,
})
