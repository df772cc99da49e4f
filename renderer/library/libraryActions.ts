// What the Library does to the engine and the PDF store for several papers or files at once. The engine and
// the store come in as small interfaces, so the rules can be checked against fakes.
import type { EngineClient } from "../core/engine/engineClient"
import type { LibraryBridge } from "../core/bridge/libraryBridge"
import { droppedFileExtension } from "../core/bridge/dropBridge"

type References = Pick<EngineClient["references"], "remove" | "import" | "importPdf">
type Indexing = Pick<EngineClient["indexing"], "paper">
export type LibraryEngine = { references: References; indexing: Indexing }
export type PdfStore = Pick<LibraryBridge, "removePdfs" | "storePdf" | "pathForFile">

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

const TEXT_EXTENSIONS = new Set(["bib", "ris", "txt"])
const FORMATS: Record<string, string> = { bib: "bibtex", ris: "ris" }

/// One file into the library: reference lists as text, anything else as a PDF that is then stored and indexed.
export async function importReferenceFile(
  engine: LibraryEngine,
  store: PdfStore | undefined,
  file: File,
): Promise<Notice> {
  const ext = droppedFileExtension(file.name)
  try {
    if (TEXT_EXTENSIONS.has(ext)) {
      const reply = await engine.references.import({ content: await file.text(), format: FORMATS[ext] ?? "auto" })
      const added = Number(reply?.added) || 0
      return added > 0
        ? { text: `Added ${plural(added, "reference")} from ${file.name}`, tone: "info" }
        : { text: "Already in library", tone: "info" }
    }
    const path = store?.pathForFile(file) ?? ""
    if (!path || !store) return { text: "Couldn’t read the file path", tone: "error" }
    const reply = await engine.references.importPdf({ file_path: path })
    const paperId: unknown = reply?.paper?.paper_id
    if (typeof paperId !== "string") return { text: "Couldn’t identify this PDF", tone: "error" }
    if (reply?.already_in_library) return { text: "Already in library", tone: "info" }
    try {
      const stored = await store.storePdf(paperId, path)
      await engine.indexing.paper({ paper_id: paperId, file_path: stored.path, background: true })
    } catch (failure) {
      console.error("[import] attach/index failed for", paperId, failure)
    }
    return { text: `Added ${file.name}`, tone: "info" }
  } catch (failure) {
    // An empty or unreadable list is the engine's 422, whose detail says so.
    return { text: `Couldn't import ${file.name}`, tone: "error", failure }
  }
}
