// A request to show a source line in the workspace of its project, made where the workspace may not be
// loaded yet (a double click in a compiled PDF): kept here until the workspace with that root takes it.
import { createListeners } from "../stores/store"

export type SourceLineRequest = { root: string; relPath: string; line: number; nonce: number }

export const OPEN_SOURCE_EVENT = "wq:open-source"

let pending: SourceLineRequest | null = null
let nonce = 0
const listeners = createListeners()

export const sourceRevealStore = {
  get: () => pending,
  subscribe: listeners.add,
  /// Takes the request if it is for `root`.
  take(root: string): SourceLineRequest | null {
    if (pending?.root !== root) return null
    const taken = pending
    pending = null
    return taken
  },
}

/// Asks the shell to open the project's workspace and the workspace to show the line.
export function openSourceLine(request: Omit<SourceLineRequest, "nonce">): void {
  pending = { ...request, nonce: ++nonce }
  listeners.notify()
  window.dispatchEvent(new CustomEvent(OPEN_SOURCE_EVENT, { detail: pending }))
}
