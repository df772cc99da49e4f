// The library's papers: one list per engine connection, shared by the Library, its assistant panels, the
// references panel and the palette, so an import or a delete made in one reaches them all.
import { useEffect, useSyncExternalStore } from "react"
import type { EngineClient } from "./engineClient"
import { createListeners } from "../stores/store"
import { createSharedClientList } from "./sharedClientList"
import { stripMarkup, toLibraryPaper, type LibraryPaper } from "./libraryPaper"

const noPapers: LibraryPaper[] = []

// The abstracts are most of a large library's list and only a search reads them (the detail asks for its own): they
// are fetched once a view searches, and with every load of the list after that.
const abstractsWanted = new WeakSet<EngineClient>()
// The last abstracts each connection sent: a reload shows them with its rows until the fresh ones come, so that a
// search does not lose its matches meanwhile.
const abstractsHeld = new WeakMap<EngineClient, Record<string, string>>()
const abstractsArrived = createListeners()

const withAbstracts = (papers: LibraryPaper[], abstracts: Record<string, string> | undefined) =>
  !abstracts
    ? papers
    : papers.map((paper) =>
        !paper.abstract && typeof abstracts[paper.id] === "string"
          ? { ...paper, abstract: stripMarkup(abstracts[paper.id]) }
          : paper,
      )

function holdAbstracts(client: EngineClient, abstracts: Record<string, string>) {
  const first = !abstractsHeld.has(client)
  abstractsHeld.set(client, abstracts)
  if (first) abstractsArrived.notify()
}

const libraryPapers = createSharedClientList(noPapers, async (client, show) => {
  const papers = ((await client.references.list({ abstracts: false })) ?? []).map(toLibraryPaper)
  if (!abstractsWanted.has(client) || !client.references.abstracts) return papers
  show(withAbstracts(papers, abstractsHeld.get(client)))
  const abstracts = await client.references.abstracts().catch(() => undefined)
  if (abstracts) holdAbstracts(client, abstracts)
  return withAbstracts(papers, abstracts ?? abstractsHeld.get(client))
})

// A load that runs meanwhile fetches them itself, as the set says.
function requestAbstracts(client: EngineClient) {
  if (abstractsWanted.has(client) || !client.references.abstracts) return
  abstractsWanted.add(client)
  void client.references
    .abstracts()
    .then((abstracts) => {
      if (!abstracts) return
      holdAbstracts(client, abstracts)
      libraryPapers.update(client, (papers) => withAbstracts(papers, abstracts))
    })
    .catch(() => abstractsWanted.delete(client))
}

/// Loads the library again for every view of it; the import queue calls it whenever papers may have changed.
export const reloadLibraryPapers = libraryPapers.reload
/// Loads the library ahead of its first view, unless a load runs already: a large library then opens on its rows.
export const preloadLibraryPapers = libraryPapers.preload

/// `searching`: the view filters the papers by a query, which looks into their abstracts too. `abstractsPending`: it
/// does, and the abstracts have not come yet, so more papers may match than it shows.
export function useLibraryPapers({ searching = false }: { searching?: boolean } = {}) {
  const { data: papers, loading, error, reload, client } = libraryPapers.useList()
  useEffect(() => {
    if (client && searching) requestAbstracts(client)
  }, [client, searching])
  const held = useSyncExternalStore(abstractsArrived.add, () => (client ? abstractsHeld.has(client) : false))
  const abstractsPending = searching && client !== null && !!client.references.abstracts && !held
  return { papers, loading, error, reload, client, abstractsPending }
}
