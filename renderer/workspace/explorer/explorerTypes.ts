// What the explorer is given: the project tree, the active file, agent activity and what to do on each action.
import type { ProjectTreeNode } from "../../core/project/projectTypes"
import type { WorkspaceAgentFileActivity } from "../agentFileActivity"

export type ExplorerHandlers = {
  onPreview: (path: string) => void
  onPin: (path: string) => void
  onCreateFile: (parent: string, name: string) => Promise<unknown>
  onCreateFolder: (parent: string, name: string) => Promise<unknown>
  onRename: (path: string, newName: string) => Promise<unknown>
  onTrash: (path: string) => Promise<unknown>
  onRevealPath: (path: string) => Promise<unknown>
}

export type ExplorerProps = ExplorerHandlers & {
  nodes: readonly ProjectTreeNode[]
  activePath: string | null
  fileActivityByPath: ReadonlyMap<string, WorkspaceAgentFileActivity>
}
