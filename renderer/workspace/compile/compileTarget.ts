import type { ProjectTreeNode } from "../../core/project/projectTypes"

const isTex = (path: string) => /\.tex$/i.test(path)

/// The TeX file a compile builds: the project's top-level main.tex when it has one, else the active TeX file.
export function compileTargetOf(tree: readonly ProjectTreeNode[], activePath: string | null): string | null {
  const main = tree.find((node) => node.type === "file" && node.path.toLowerCase() === "main.tex")
  if (main) return main.path
  return activePath !== null && isTex(activePath) ? activePath : null
}
