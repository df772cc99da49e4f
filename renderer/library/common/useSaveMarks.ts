// Saving works into the library from a list: each work's mark follows its own save, so "saved" is said only once
// the engine has it, and a failure says why and lets the user try again.
import { useCallback, useState } from "react"

/// `known`: the library held the work before this save.
export type SaveState = { kind: "saving" } | { kind: "saved"; known?: boolean } | { kind: "failed"; message: string }

export const SAVED: SaveState = { kind: "saved" }
export const IN_LIBRARY: SaveState = { kind: "saved", known: true }

/// `save` resolves once the work is in the library (to true when it was there already) and rejects with the reason
/// it is not.
export function useSaveMarks<Work>(save: (work: Work) => Promise<boolean>) {
  const [marks, setMarks] = useState<ReadonlyMap<string, SaveState>>(new Map())
  const saveWork = useCallback(
    async (key: string, work: Work) => {
      const mark = (state: SaveState) => setMarks((was) => new Map(was).set(key, state))
      mark({ kind: "saving" })
      try {
        mark((await save(work)) ? IN_LIBRARY : SAVED)
      } catch (failure) {
        mark({ kind: "failed", message: failure instanceof Error ? failure.message : String(failure) })
      }
    },
    [save],
  )
  return { marks, save: saveWork }
}
