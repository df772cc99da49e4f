// The collection list, read once when the Library mounts and written back on every change.
import { useCallback, useRef, useState } from "react"
import { readText, writeText } from "../core/stores/storage"
import { addCollectionName, parseCollectionNames, renameCollectionName, COLLECTIONS_KEY } from "./libraryCollections"

export type LibraryCollections = {
  collections: readonly string[]
  add: (name: string) => void
  remove: (name: string) => void
  /** Whether the list took the new name. */
  rename: (from: string, to: string) => boolean
}

export function useLibraryCollections(): LibraryCollections {
  const [collections, setCollections] = useState<readonly string[]>(() =>
    parseCollectionNames(readText(COLLECTIONS_KEY)),
  )
  // The latest list, so a rename can answer at once whether it was accepted.
  const current = useRef<readonly string[]>(collections)
  const commit = useCallback((next: readonly string[]) => {
    if (next === current.current) return false
    current.current = next
    writeText(COLLECTIONS_KEY, JSON.stringify(next))
    setCollections(next)
    return true
  }, [])
  const add = useCallback((name: string) => void commit(addCollectionName(current.current, name)), [commit])
  const remove = useCallback(
    (name: string) => void commit(current.current.filter((existing) => existing !== name)),
    [commit],
  )
  const rename = useCallback(
    (from: string, to: string) => commit(renameCollectionName(current.current, from, to)),
    [commit],
  )
  return { collections, add, remove, rename }
}
