// The manuscripts a paper can be cited into: the cached list at once, then the loaded one. A failed load
// offers none.
import { useEffect, useState } from "react"
import { useEngineClient } from "../core/engine/useEngineClient"
import { cachedManuscriptList, loadManuscriptList } from "../plan/useManuscripts"
import type { EngineManuscript } from "../plan/manuscriptRecords"

/// Null while loading. Loads each time `open` turns true.
export function useManuscriptChoices(open: boolean): EngineManuscript[] | null {
  const client = useEngineClient()
  const [list, setList] = useState<EngineManuscript[] | null>(null)
  useEffect(() => {
    if (!open) return
    if (!client) return setList([])
    let current = true
    setList(cachedManuscriptList(client) ?? null)
    loadManuscriptList(client).then(
      (loaded) => current && setList(loaded),
      () => current && setList((was) => was ?? []),
    )
    return () => {
      current = false
    }
  }, [open, client])
  return list
}
