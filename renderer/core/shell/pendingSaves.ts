// Fields that save on their own (review notes, reader notes): while one holds text whose save has not yet been
// confirmed, it is held here with the way to save it now, so that quitting, closing the window and erasing first
// finish those saves instead of dropping them.
import { createListeners } from "../stores/store"

export type PendingSave = {
  /** What the user would call it: "Notes of “Sparse attention”". */
  label: string
  /** Saves the text now, or waits for the save already under way; rejects with the reason it failed. */
  flush: () => Promise<unknown>
}

export type FailedSave = { label: string; error: string }

/// How long quitting or erasing waits for the held saves before it counts them as failed.
export const FLUSH_TIMEOUT_MS = 5000

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export function createPendingSaves() {
  const held = new Map<object, PendingSave>()
  const listeners = createListeners()
  let snapshot: readonly PendingSave[] = []
  const changed = () => {
    snapshot = [...held.values()]
    listeners.notify()
  }

  return {
    /// `owner` holds a save until it releases it; holding again replaces what it held. A field holds again on every
    /// key: that tells no one anything new unless the label changed.
    hold(owner: object, save: PendingSave) {
      const was = held.get(owner)
      held.set(owner, save)
      if (was?.label !== save.label) changed()
    },
    release(owner: object) {
      if (held.delete(owner)) changed()
    },
    get: () => snapshot,
    subscribe: listeners.add,
    /// Runs every held save at once and answers those that failed or took longer than `timeoutMs`.
    async flushAll(timeoutMs = FLUSH_TIMEOUT_MS): Promise<FailedSave[]> {
      const saves = [...held.values()]
      const failures: FailedSave[] = []
      await Promise.all(
        saves.map(async (save) => {
          let timer: ReturnType<typeof setTimeout> | undefined
          const late = new Promise<never>((_, reject) => {
            timer = setTimeout(() => reject(new Error("still saving after " + timeoutMs / 1000 + " s")), timeoutMs)
          })
          try {
            await Promise.race([Promise.resolve().then(save.flush), late])
          } catch (failure) {
            failures.push({ label: save.label, error: errorText(failure) })
          } finally {
            clearTimeout(timer)
          }
        }),
      )
      return failures
    },
  }
}

export const pendingSaves = createPendingSaves()
