// Which TeX file is the manuscript's main file: the remembered choice while it still exists, else the one
// named main.tex, else the only .tex file; with several and no main.tex the user picks.
import { isTexPath, pathBaseName } from "../../assistant/manuscriptPaths"
import type { ProjectTreeNode } from "../../core/project/projectTypes"
import { readText, writeText } from "../../core/stores/storage"

export type MainTexCandidate = { name: string; path: string }

/// Every editable .tex file, depth first in the tree's order.
export function findMainTexCandidates(tree: readonly ProjectTreeNode[]): MainTexCandidate[] {
  const found: MainTexCandidate[] = []
  const walk = (nodes: readonly ProjectTreeNode[]) => {
    for (const node of nodes) {
      if (node.type === "file" && node.editable && isTexPath(node.path))
        found.push({ name: node.name, path: node.path })
      if (node.children) walk(node.children)
    }
  }
  walk(tree)
  return found
}

export function pickMainTex(candidates: readonly MainTexCandidate[], stored: string | null): string | null {
  if (stored !== null && candidates.some((c) => c.path === stored)) return stored
  const named = (test: (c: MainTexCandidate) => boolean) => candidates.find(test)?.path
  return (
    named((c) => c.path.toLowerCase() === "main.tex") ??
    named((c) => pathBaseName(c.path).toLowerCase() === "main.tex") ??
    (candidates.length === 1 ? candidates[0].path : null)
  )
}

const storageKey = (root: string) => "fenk.projectMainTex:" + root

export const readStoredMainTex = (root: string): string | null => readText(storageKey(root))
export const storeMainTex = (root: string, path: string): void => writeText(storageKey(root), path)
