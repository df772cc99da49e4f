// Saving a paper that is not in the library yet (a cited work, a common citation) into it.
import { useCallback, useMemo, useState } from "react"
import { useEngineClient } from "../core/engine/useEngineClient"
import { useNotify } from "../core/shell/Notifications"
import { toReferenceInput, type LibraryPaper } from "../core/engine/libraryPaper"

const NOT_REACHABLE = "Local engine not reachable"

export function useSaveCitedWork(papers: readonly LibraryPaper[]) {
  const client = useEngineClient()
  const { notify, notifyError } = useNotify()
  const [pending, setPending] = useState<ReadonlySet<string>>(new Set())
  const saved = useMemo(() => new Set([...papers.map((paper) => paper.id), ...pending]), [papers, pending])

  const mark = useCallback((id: string, on: boolean) => {
    setPending((was) => {
      const next = new Set(was)
      if (on) next.add(id)
      else next.delete(id)
      return next
    })
  }, [])

  /// Resolves to true when the library held the same work already: the engine answers with that paper.
  const saveAndWait = useCallback(
    async (paper: LibraryPaper): Promise<boolean> => {
      if (!client) throw new Error(NOT_REACHABLE)
      mark(paper.id, true)
      try {
        const reply = await client.references.add(toReferenceInput(paper))
        return reply?.already_in_library === true
      } catch (failure) {
        mark(paper.id, false)
        throw failure
      }
    },
    [client, mark],
  )

  const save = useCallback(
    (paper: LibraryPaper) => {
      if (!client) return notify(NOT_REACHABLE + " — couldn’t add to your library.", "error")
      saveAndWait(paper).catch((failure) => notifyError(failure, "Couldn’t add to your library"))
    },
    [client, notify, notifyError, saveAndWait],
  )

  return { saved, save, saveAndWait }
}
