// Whether the online catalogues answered the last time the Library asked them for cited works. Offline, the Common
// citations view then says they could not be reached and why, rather than advising what cannot help.
import { EngineError } from "../core/engine/engineError"
import { createListeners, type Store } from "../core/stores/store"

let unreachable: string | null = null
const listeners = createListeners()

/// The engine's reason when the catalogues could not be reached last time; null once they answered.
export const catalogueReach: Store<string | null> = { get: () => unreachable, subscribe: listeners.add }

/// Notes how a request for cited works ended: a 503 is the catalogues' absence, anything else says nothing of them.
export function noteCatalogueReply(failure?: unknown) {
  const next =
    failure === undefined
      ? null
      : failure instanceof EngineError && failure.status === 503
        ? failure.message
        : unreachable
  if (next === unreachable) return
  unreachable = next
  listeners.notify()
}
