// The library's papers: one list per engine connection, shared by the Library, its assistant panels, the
// references panel and the palette, so an import or a delete made in one reaches them all.
import { createSharedClientList } from "./sharedClientList"
import { stripMarkup, toLibraryPaper, type LibraryPaper } from "./libraryPaper"

const noPapers: LibraryPaper[] = []
// The table's fields first, so a large library shows its rows at once; the abstracts, which only search and the
// detail read, follow.
const libraryPapers = createSharedClientList(noPapers, async (client, show) => {
  const papers = ((await client.references.list({ abstracts: false })) ?? []).map(toLibraryPaper)
  if (!client.references.abstracts) return papers
  show(papers)
  const abstracts = await client.references.abstracts().catch(() => undefined)
  if (!abstracts) return papers
  return papers.map((paper) =>
    !paper.abstract && typeof abstracts[paper.id] === "string"
      ? { ...paper, abstract: stripMarkup(abstracts[paper.id]) }
      : paper,
  )
})

/// Loads the library again for every view of it; the import queue calls it whenever papers may have changed.
export const reloadLibraryPapers = libraryPapers.reload
/// Loads the library ahead of its first view, unless a load runs already: a large library then opens on its rows.
export const preloadLibraryPapers = libraryPapers.preload

export function useLibraryPapers() {
  const { data: papers, loading, error, reload, client } = libraryPapers.useList()
  return { papers, loading, error, reload, client }
}
