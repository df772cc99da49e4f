// The library's papers: one list per engine connection, shared by the Library, its assistant panels, the
// references panel and the palette, so an import or a delete made in one reaches them all.
import { createSharedClientList } from "./sharedClientList"
import { toLibraryPaper, type LibraryPaper } from "./libraryPaper"

const noPapers: LibraryPaper[] = []
const libraryPapers = createSharedClientList(noPapers, async (client) =>
  ((await client.references.list()) ?? []).map(toLibraryPaper),
)

/// Loads the library again for every view of it; the import queue calls it whenever papers may have changed.
export const reloadLibraryPapers = libraryPapers.reload
/// Loads the library ahead of its first view, unless a load runs already: a large library then opens on its rows.
export const preloadLibraryPapers = libraryPapers.preload

export function useLibraryPapers() {
  const { data: papers, loading, error, reload, client } = libraryPapers.useList()
  return { papers, loading, error, reload, client }
}
