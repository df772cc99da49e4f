// Opens the reader at a passage of a library paper: the paper's stored PDF comes from the engine.
import type { EngineClient } from "../engine/engineClient"
import { openReader } from "./readerTarget"

export type ReferencePassage = {
  paperId?: string | null
  fileId?: string | null
  page?: number | null
  rects?: unknown[]
  snippet?: string
  title?: string
}

type EngineFile = { file_id?: unknown; path?: unknown }

/// Asks a reader to open the passage; rejects with what went wrong (the engine's own error, or the paper having no
/// stored PDF), for the caller to say.
export async function openReferencePassage(
  client: Pick<EngineClient, "references"> | null | undefined,
  passage: ReferencePassage,
): Promise<void> {
  if (!client) throw new Error("the engine is not connected")
  if (!passage.paperId) throw new Error("the citation names no paper")
  const detail = (await client.references.get(passage.paperId)) as {
    paper?: { title?: unknown; in_library?: unknown }
    files?: unknown
  }
  const files = Array.isArray(detail?.files) ? (detail.files as EngineFile[]) : []
  const file = files.find((f) => passage.fileId && f.file_id === passage.fileId) ?? files[0]
  if (!file || typeof file.path !== "string" || file.path === "") throw new Error("the paper has no stored PDF")
  const paperTitle = typeof detail.paper?.title === "string" ? detail.paper.title : ""
  openReader({
    filePath: file.path,
    // The paper's own title names the tab, whoever opens it: a citation's label is the paper's key, and a tab
    // already open on the paper would take it.
    title: paperTitle || passage.title || "Reference",
    paperId: passage.paperId,
    page: passage.page ?? 1,
    rects: passage.rects ?? [],
    ...(passage.snippet !== undefined ? { snippet: passage.snippet } : {}),
    // A review's submission keeps the review's assistant beside it, whichever answer cited it.
    ...(detail.paper?.in_library === false ? { review: true } : {}),
  })
}

/// The assistant's evidence citations open the reader through this name.
export const openEvidenceInReader = openReferencePassage
