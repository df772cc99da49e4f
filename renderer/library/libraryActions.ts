// What the Library does to the engine and the PDF store for several papers at once. The engine and
// the store come in as small interfaces, so the rules can be checked against fakes.
import type { EngineClient } from "../core/engine/engineClient"
import type { LibraryBridge } from "../core/bridge/libraryBridge"
import { forgetStoredPdf } from "./storedPdfPaths"

export type LibraryEngine = { references: Pick<EngineClient["references"], "remove"> }
export type PdfStore = Pick<LibraryBridge, "removePdfs">

export type Notice = { text: string; tone: "error" | "info"; failure?: unknown }

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`

export type DeleteOutcome = { deleted: string[]; notice: Notice | null }

/// One removal after another; a failure does not stop the rest. Stored PDFs go in the background.
export async function deleteReferences(
  engine: LibraryEngine,
  store: PdfStore | undefined,
  ids: readonly string[],
): Promise<DeleteOutcome> {
  const deleted: string[] = []
  let failures = 0
  let lastFailure: unknown
  for (const id of ids) {
    try {
      await engine.references.remove(id)
      deleted.push(id)
      forgetStoredPdf(id)
      store?.removePdfs(id).catch(() => {})
    } catch (failure) {
      failures++
      lastFailure = failure
    }
  }
  if (failures)
    return {
      deleted,
      notice: {
        text: `Couldn't delete ${failures} of ${plural(ids.length, "reference")}`,
        tone: "error",
        failure: lastFailure,
      },
    }
  return {
    deleted,
    notice: deleted.length ? { text: `Deleted ${plural(deleted.length, "reference")}`, tone: "info" } : null,
  }
}
