// What the explorer's changes do to the workspace: each goes through the shell's project commands, then the
// tree is reloaded and the editor tabs follow it. Without a bridge or an open root they fail, so the name field
// stays open with the reason instead of closing as if the change had been made.
import { useMemo } from "react"
import type { ProjectBridge } from "../../core/project/projectBridge"

type ExplorerActionsInput = {
  bridge: ProjectBridge | undefined
  root: string | null
  /** Reloads the tree and closes the tabs of files it no longer holds. */
  refreshAndPrune: (trashed?: string) => Promise<void>
  renameFile: (path: string, newName: string) => Promise<void>
  openPreview: (path: string) => void
}

export const NO_PROJECT_OPEN = "No project folder is open."

export function useExplorerActions({ bridge, root, refreshAndPrune, renameFile, openPreview }: ExplorerActionsInput) {
  return useMemo(() => {
    const unavailable = async () => {
      throw new Error(NO_PROJECT_OPEN)
    }
    if (!bridge || !root)
      return {
        onCreateFile: unavailable,
        onCreateFolder: unavailable,
        onRename: unavailable,
        onTrash: unavailable,
        onRevealPath: unavailable,
      }
    // A reload that fails after a change that worked is the project's error to show, not the change's.
    const reload = () => refreshAndPrune().catch(() => {})
    return {
      async onCreateFile(parent: string, name: string) {
        const path = await bridge.createFile(root, parent, name)
        await reload()
        openPreview(path)
      },
      async onCreateFolder(parent: string, name: string) {
        await bridge.createFolder(root, parent, name)
        await reload()
      },
      onRename: renameFile,
      async onTrash(path: string) {
        await bridge.trash(root, path)
        await refreshAndPrune(path).catch(() => {})
      },
      onRevealPath: (path: string) => bridge.revealPath(root, path),
    }
  }, [bridge, root, refreshAndPrune, renameFile, openPreview])
}
