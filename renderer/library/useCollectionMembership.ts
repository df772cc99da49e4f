// Which collections each library paper belongs to, with the counts and lookups the screen reads.
import { useCallback, useEffect, useMemo, useState } from "react"
import { readText, writeText } from "../core/stores/storage"
import {
  addMembers,
  collectionCounts,
  listedCollectionName,
  memberIdsOf,
  parseMemberships,
  removeMembers,
  removePapers,
  replaceNameInMemberships,
  serializeMemberships,
  toggleMember,
  MEMBERSHIPS_KEY,
} from "./libraryCollections"
import type { LibraryPaper } from "../core/engine/libraryPaper"
import type { LibraryCollections } from "./useLibraryCollections"

const NO_NAMES: readonly string[] = []

export function useCollectionMembership(papers: readonly LibraryPaper[], list: LibraryCollections) {
  const [memberships, setMemberships] = useState(() => parseMemberships(readText(MEMBERSHIPS_KEY)))
  useEffect(() => writeText(MEMBERSHIPS_KEY, serializeMemberships(memberships)), [memberships])

  const paperIds = useMemo(() => papers.map((paper) => paper.id), [papers])
  const counts = useMemo(
    () => collectionCounts(list.collections, paperIds, memberships),
    [list.collections, paperIds, memberships],
  )
  const { collections, add, remove, rename } = list
  return {
    memberships,
    collectionCounts: counts,
    memberIdsOf: useCallback((name: string) => memberIdsOf(paperIds, memberships, name), [paperIds, memberships]),
    membershipForPaper: useCallback((id: string) => memberships.get(id) ?? NO_NAMES, [memberships]),
    paperInCollection: useCallback(
      (id: string, name: string | null) => !!name && (memberships.get(id)?.includes(name) ?? false),
      [memberships],
    ),
    addMany: useCallback((ids: readonly string[], name: string) => setMemberships((m) => addMembers(m, ids, name)), []),
    /// "New collection" in every menu: a name already listed in another case means that collection.
    addToNewCollection: useCallback(
      (ids: readonly string[], name: string) => {
        if (!name.trim()) return
        const listed = listedCollectionName(collections, name)
        add(name)
        setMemberships((m) => addMembers(m, ids, listed))
      },
      [collections, add],
    ),
    removeMany: useCallback(
      (ids: readonly string[], name: string) => setMemberships((m) => removeMembers(m, ids, name)),
      [],
    ),
    toggleOne: useCallback((id: string, name: string) => setMemberships((m) => toggleMember(m, id, name)), []),
    removePaperIds: useCallback((ids: readonly string[]) => setMemberships((m) => removePapers(m, ids)), []),
    removeCollection: useCallback(
      (name: string) => {
        remove(name)
        setMemberships((m) => replaceNameInMemberships(m, name, null))
      },
      [remove],
    ),
    renameCollection: useCallback(
      (from: string, to: string) => {
        const trimmed = to.trim()
        if (!trimmed || trimmed === from || !rename(from, trimmed)) return false
        setMemberships((m) => replaceNameInMemberships(m, from, trimmed))
        return true
      },
      [rename],
    ),
  }
}

export type CollectionMembership = ReturnType<typeof useCollectionMembership>
