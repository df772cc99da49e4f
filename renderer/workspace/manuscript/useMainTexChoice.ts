// The main TeX file of the open project: chosen again whenever the project or its tree changes, remembered
// per root, and asked of the user when the project does not say.
import { useCallback, useEffect, useMemo, useRef, useState } from "react"
import type { ProjectTreeNode } from "../../core/project/projectTypes"
import { findMainTexCandidates, pickMainTex, readStoredMainTex, storeMainTex } from "./mainTex"

// Also in memory, so a choice outlives a refused storage write for the page's lifetime.
const chosenByRoot = new Map<string, string>()

type Choice = { root: string; path: string | null; needsSelection: boolean }

export function useMainTexChoice(
  root: string | null,
  tree: readonly ProjectTreeNode[],
  openPinned: (path: string) => void,
) {
  const mainTexCandidates = useMemo(() => findMainTexCandidates(tree), [tree])
  const [choice, setChoice] = useState<Choice | null>(null)
  const openRef = useRef(openPinned)
  openRef.current = openPinned

  useEffect(() => {
    if (root === null) return setChoice(null)
    if (mainTexCandidates.length === 0) return setChoice({ root, path: null, needsSelection: false })
    const picked = pickMainTex(mainTexCandidates, chosenByRoot.get(root) ?? readStoredMainTex(root))
    if (picked === null) return setChoice({ root, path: null, needsSelection: true })
    chosenByRoot.set(root, picked)
    storeMainTex(root, picked)
    setChoice((was) =>
      was?.root === root && was.path === picked ? was : { root, path: picked, needsSelection: false },
    )
  }, [root, mainTexCandidates])

  // Only a new choice brings the main file's tab forward: a tree refresh after every save must not.
  const selected = choice?.root === root ? choice.path : null
  useEffect(() => {
    if (selected !== null) openRef.current(selected)
  }, [selected])

  const chooseMainTex = useCallback(
    (path: string) => {
      if (root === null) return
      chosenByRoot.set(root, path)
      storeMainTex(root, path)
      setChoice({ root, path, needsSelection: false })
    },
    [root],
  )

  return {
    selectedMainTexPath: selected,
    mainTexCandidates,
    needsMainTexSelection: choice?.root === root && choice.needsSelection && mainTexCandidates.length > 0,
    chooseMainTex,
  }
}
