// A note typed in the reader is saved when its field is left, or sooner when quitting or erasing asks: from the
// first keystroke until the text typed last is saved, it is held among the pending saves.
import { pendingSaves } from "../../core/shell/pendingSaves"

export function createNoteSave(initial: string, label: string, save: () => (text: string) => Promise<unknown>) {
  const owner = {}
  let stored = initial // What the engine has: a save made while the field stays open changes it.
  let text = initial
  let held = false
  let inFlight: { text: string; promise: Promise<unknown> } | null = null

  /// Settles once the text typed last is saved (trimmed), or rejects with why it was not; the hold stays then.
  const flush = (): Promise<unknown> => {
    const typed = text.trim()
    if (inFlight?.text === typed) return inFlight.promise
    if (inFlight) return inFlight.promise.catch(() => {}).then(flush)
    if (typed === stored) {
      held = false
      pendingSaves.release(owner)
      return Promise.resolve()
    }
    const promise = save()(typed).then(
      () => {
        inFlight = null
        stored = typed
        if (text.trim() === typed) {
          held = false
          pendingSaves.release(owner)
        }
      },
      (failure: unknown) => {
        inFlight = null
        throw failure
      },
    )
    inFlight = { text: typed, promise }
    return promise
  }

  return {
    type(next: string) {
      text = next
      if (held) return
      held = true
      pendingSaves.hold(owner, { label, flush })
    },
    flush,
    /// The field closes: what is still held is saved now, after a save on its way of older text.
    close() {
      if (held) void flush().catch(() => {}) // The annotation store shows why a note was not saved.
    },
  }
}
