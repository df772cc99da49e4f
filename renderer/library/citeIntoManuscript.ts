// Citing library papers into a manuscript: link each paper in the engine, then write the manuscript's
// references.bib once the user has let the app into its folder. Each step's outcome becomes one sentence.
import type { EngineClient } from "../core/engine/engineClient"
import type { NamedBibliographyFile } from "../core/project/namedBibliographies"

export type CiteTarget = { manuscript_id: string; title: string; root?: string | null }
export type CiteResult = { text: string; error: boolean }

type Manuscripts = Pick<EngineClient["manuscripts"], "linkPaper" | "syncBibliography">
/** Opens the manuscript's folder for the app; null when the user declines. */
export type OpenRoot = (root: string) => Promise<unknown>
/** The bibliography file the manuscript at a root names, as its open workspace reads it; null when none is known. */
export type BibliographyOf = (root: string) => NamedBibliographyFile | null

export const BIB_SYNCED_EVENT = "fenk:bib-synced"

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))
const count = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`

export async function citeIntoManuscript(
  manuscripts: Manuscripts | null,
  openRoot: OpenRoot | null,
  paperIds: readonly string[],
  manuscript: CiteTarget,
  bibliographyOf: BibliographyOf = () => null,
): Promise<CiteResult> {
  if (!manuscripts || paperIds.length === 0) return { text: "", error: true }
  const { title } = manuscript
  let linked = 0
  let failed = 0
  let lastFailure: unknown
  for (const id of paperIds) {
    try {
      await manuscripts.linkPaper(manuscript.manuscript_id, id)
      linked++
    } catch (failure) {
      failed++
      lastFailure = failure
    }
  }
  if (linked === 0) {
    const cause = lastFailure === undefined ? "." : ": " + messageOf(lastFailure)
    return {
      text: `Couldn’t add to “${title}” — the engine refused all ${count(failed, "link", "links")}${cause}`,
      error: true,
    }
  }
  const summary =
    `Added ${count(linked, "reference", "references")} to “${title}”` + (failed ? ` · ${failed} failed` : "")
  if (!manuscript.root)
    return { text: summary + " — set a project folder in the Workspace to write references.bib.", error: false }
  try {
    const opened = openRoot ? await openRoot(manuscript.root) : null
    if (!opened) return { text: summary + " — folder access declined, references.bib not written.", error: false }
    // The file the document reads, as the workspace's own sync writes it; references.bib when it names none.
    const named = bibliographyOf(manuscript.root)
    if (named && "outside" in named) throw new Error(`${named.outside} lies outside the project folder`)
    const reply = await manuscripts.syncBibliography(manuscript.manuscript_id, named?.path)
    const entries = Number(reply?.entries) || 0
    return {
      text: `${summary} — ${String(reply?.rel_path ?? "references.bib")} updated (${count(entries, "entry", "entries")}).`,
      error: false,
    }
  } catch (failure) {
    return { text: `${summary}, but writing references.bib failed: ${messageOf(failure)}`, error: true }
  }
}
