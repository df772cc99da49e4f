// Small text functions on project-relative paths, shared by the attachment chips and the manuscript workspace.
// None touches the disk.

export function pathBaseName(path: string): string {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"))
  const base = path.slice(at + 1)
  return base === "" ? path : base
}

export function pathDirName(path: string): string {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"))
  return at < 0 ? "" : path.slice(0, at)
}

export const isMarkdownPath = (path: string): boolean => /\.(md|markdown)$/i.test(path)
export const isTexPath = (path: string): boolean => /\.tex$/i.test(path)

export function resolveCompileTarget(activePath: string | null | undefined, mainTexPath: string | null | undefined) {
  if (activePath && isMarkdownPath(activePath)) return { compileTarget: null, markdownTarget: activePath }
  const compileTarget = mainTexPath || (activePath && isTexPath(activePath) ? activePath : null)
  return { compileTarget: compileTarget ?? null, markdownTarget: null }
}

type TreeNode = { path: string; type: "dir" | "file"; editable?: boolean; children?: TreeNode[] | null }

export function collectFilePaths(nodes: readonly TreeNode[], into: Set<string> = new Set()): Set<string> {
  for (const node of nodes) {
    if (node.type === "file") into.add(node.path)
    if (node.children) collectFilePaths(node.children, into)
  }
  return into
}

/// The files an editor can show: Files opens no other.
export function collectEditablePaths(nodes: readonly TreeNode[], into: Set<string> = new Set()): Set<string> {
  for (const node of nodes) {
    if (node.type === "file" && node.editable !== false) into.add(node.path)
    if (node.children) collectEditablePaths(node.children, into)
  }
  return into
}

export function newFilePath(folder: string, name: string): string {
  const file = /\.[A-Za-z0-9]+$/.test(name) ? name : `${name}.tex`
  return folder === "" ? file : `${folder}/${file}`
}
