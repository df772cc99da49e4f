// The library's papers: one list per engine connection, shared by the Library, its assistant panels, the
// references panel and the palette, so an import or a delete made in one reaches them all.
import { useEffect } from "react"
import type { EngineClient } from "./engineClient"
import { createSharedClientList } from "./sharedClientList"
import { stripMarkup, toLibraryPaper, type LibraryPaper } from "./libraryPaper"

const noPapers: LibraryPaper[] = []

// The abstracts are most of a large library's list and only a search reads them (the detail asks for its own): they
// are fetched once a view searches, and with every load of the list after that.
const abstractsWanted = new WeakSet<EngineClient>()

const withAbstracts = (papers: LibraryPaper[], abstracts: Record<string, string>) =>
  papers.map((paper) =>
    !paper.abstract && typeof abstracts[paper.id] === "string"
      ? { ...paper, abstract: stripMarkup(abstracts[paper.id]) }
      : paper,
  )

const libraryPapers = createSharedClientList(noPapers, async (client, show) => {
  const papers = ((await client.references.list({ abstracts: false })) ?? []).map(toLibraryPaper)
  if (!abstractsWanted.has(client) || !client.references.abstracts) return papers
  show(papers)
  const abstracts = await client.references.abstracts().catch(() => undefined)
  return abstracts ? withAbstracts(papers, abstracts) : papers
})

// A load that runs meanwhile fetches them itself, as the set says.
function requestAbstracts(client: EngineClient) {
  if (abstractsWanted.has(client) || !client.references.abstracts) return
  abstractsWanted.add(client)
  void client.references
    .abstracts()
    .then((abstracts) => abstracts && libraryPapers.update(client, (papers) => withAbstracts(papers, abstracts)))
    .catch(() => abstractsWanted.delete(client))
}

/// Loads the library again for every view of it; the import queue calls it whenever papers may have changed.
export const reloadLibraryPapers = libraryPapers.reload
/// Loads the library ahead of its first view, unless a load runs already: a large library then opens on its rows.
export const preloadLibraryPapers = libraryPapers.preload

/// `searching`: the view filters the papers by a query, which looks into their abstracts too.
export function useLibraryPapers({ searching = false }: { searching?: boolean } = {}) {
  const { data: papers, loading, error, reload, client } = libraryPapers.useList()
  useEffect(() => {
    if (client && searching) requestAbstracts(client)
  }, [client, searching])
  return { papers, loading, error, reload, client }
}
