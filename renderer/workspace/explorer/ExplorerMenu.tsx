// The explorer's right-click menu: what applies to the empty area, a folder or a file.
import { Clipboard, FilePlus, FolderOpen, FolderPlus, Pencil, Trash2 } from "lucide-react"
import { MenuItem, MenuSeparator, Popover } from "../../core/kit"
import type { ProjectTreeNode } from "../../core/project/projectTypes"

/// `x` and `y` in page pixels.
export type ExplorerMenuState = { node: ProjectTreeNode | null; x: number; y: number }

export type ExplorerMenuActions = {
  onNewFile: (parent: string) => void
  onNewFolder: (parent: string) => void
  onRename: (node: ProjectTreeNode) => void
  onCopyPath: (node: ProjectTreeNode) => void
  onReveal: (path: string) => void
  onDelete: (node: ProjectTreeNode) => void
}

export function ExplorerMenu({
  menu,
  onClose,
  ...actions
}: ExplorerMenuActions & { menu: ExplorerMenuState; onClose: () => void }) {
  const { node } = menu
  // Every item closes the menu before it acts.
  const run = (action: () => void) => () => {
    onClose()
    action()
  }
  const creates = node === null || node.type === "dir"
  const parent = node?.path ?? ""
  return (
    <Popover
      onClose={onClose}
      closeOnEscape
      point={{ x: menu.x, y: menu.y }}
      width={224}
      estHeight={260}
      padding="xs"
      role="menu"
      ariaLabel="File actions"
    >
      {creates && (
        <>
          <MenuItem icon={FilePlus} onClick={run(() => actions.onNewFile(parent))}>
            New File
          </MenuItem>
          <MenuItem icon={FolderPlus} onClick={run(() => actions.onNewFolder(parent))}>
            New Folder
          </MenuItem>
          <MenuSeparator />
        </>
      )}
      {node && (
        <>
          <MenuItem icon={Pencil} onClick={run(() => actions.onRename(node))}>
            Rename
          </MenuItem>
          <MenuItem icon={Clipboard} onClick={run(() => actions.onCopyPath(node))}>
            Copy Relative Path
          </MenuItem>
        </>
      )}
      <MenuItem icon={FolderOpen} onClick={run(() => actions.onReveal(parent))}>
        Show in file manager
      </MenuItem>
      {node && (
        <>
          <MenuSeparator />
          <MenuItem icon={Trash2} danger onClick={run(() => actions.onDelete(node))}>
            Delete
          </MenuItem>
        </>
      )}
    </Popover>
  )
}
