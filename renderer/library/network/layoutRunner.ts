// Where the citation network's layout runs: in its worker, so a frame of the page only copies positions; or, where
// no worker starts, on the page itself.
import {
  createLayoutSession,
  driveLayout,
  type ForceModule,
  type LayoutReply,
  type LayoutRequest,
} from "./networkLayout"

export type LayoutRunner = {
  /// Lays the graph out from scratch; its positions come through `onReply` until it settles.
  layout: (request: LayoutRequest) => void
  dispose: () => void
}

/// `onFailure` hears why no layout can run at all: the worker failed and so did the page's own.
export function createLayoutRunner(
  onReply: (reply: LayoutReply) => void,
  onFailure: (message: string) => void,
): LayoutRunner {
  let disposed = false
  let last: LayoutRequest | null = null
  let stopOnPage = () => {}
  let force: Promise<ForceModule> | null = null
  let worker: Worker | null = null

  const onPage = (request: LayoutRequest) => {
    stopOnPage()
    force ??= import("d3-force")
    force
      .then((module) => {
        if (disposed || last !== request) return
        stopOnPage = driveLayout(createLayoutSession(module, request), onReply)
      })
      .catch((failure: unknown) => {
        force = null // A later graph tries again.
        if (!disposed) onFailure(failure instanceof Error ? failure.message : String(failure))
      })
  }

  try {
    worker = new Worker(new URL("./layoutWorker.ts", import.meta.url), { type: "module" })
    worker.onmessage = ({ data }: MessageEvent<LayoutReply>) => disposed || onReply(data)
    // A worker that cannot load leaves the layout to the page rather than to nobody.
    worker.onerror = (event) => {
      event.preventDefault()
      worker?.terminate()
      worker = null
      if (last && !disposed) onPage(last)
    }
  } catch {
    worker = null
  }

  return {
    layout(request) {
      last = request
      if (worker) worker.postMessage(request)
      else onPage(request)
    },
    dispose() {
      disposed = true
      stopOnPage()
      worker?.terminate()
      worker = null
    },
  }
}
