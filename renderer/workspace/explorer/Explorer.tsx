// The project's file tree: preview on click, pin on double click, and a context menu to create, rename, copy
// the path of, reveal and delete entries, with an inline name field and a toast for the outcome.
import { useState, type MouseEvent } from "react"
import { flushSync } from "react-dom"
import { pagePoint } from "../../core/kit"
import type { ProjectTreeNode } from "../../core/project/projectTypes"
import { copyToClipboard } from "../../core/shell/useCopyFeedback"
import type { ExplorerEdit } from "./explorerEdit"
import type { ExplorerProps } from "./explorerTypes"
import { ExplorerMenu, type ExplorerMenuState } from "./ExplorerMenu"
import { TreeRow } from "./ExplorerTree"
import { NameField } from "./NameField"
import { useExplorerToast } from "./useExplorerToast"

export function Explorer({ nodes, ...props }: ExplorerProps) {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set())
  const [menu, setMenu] = useState<ExplorerMenuState | null>(null)
  const [edit, setEdit] = useState<ExplorerEdit | null>(null)
  const { toast, show, showError } = useExplorerToast()

  const toggle = (path: string) =>
    setExpanded((was) => {
      const next = new Set(was)
      if (!next.delete(path)) next.add(path)
      return next
    })
  const openMenu = (event: MouseEvent, node: ProjectTreeNode | null) => {
    event.preventDefault()
    event.stopPropagation()
    setMenu({ node, ...pagePoint(event) })
  }
  // The name field is made and focused before the menu's click returns: a key typed right after it, while the page
  // is busy, must find the field, not the page.
  const startEdit = (next: ExplorerEdit, expand: string | null = null) =>
    flushSync(() => {
      if (expand) setExpanded((was) => new Set(was).add(expand))
      setEdit(next)
    })
  const startCreate = (parentRelPath: string, type: "file" | "dir") =>
    startEdit({ kind: "create", parentRelPath, type }, parentRelPath || null)
  // A failure is shown and rethrown so the name field keeps the focus.
  const reported = async (work: Promise<unknown>) => {
    try {
      await work
    } catch (failure) {
      showError(failure)
      throw failure
    }
  }
  const submit = async (name: string) => {
    if (!edit) return
    if (edit.kind === "rename") await reported(props.onRename(edit.path, name))
    else if (edit.type === "dir") await reported(props.onCreateFolder(edit.parentRelPath, name))
    else await reported(props.onCreateFile(edit.parentRelPath, name))
    setEdit(null)
  }
  const field = (depth: number) =>
    edit && <NameField edit={edit} depth={depth} onSubmit={submit} onCancel={() => setEdit(null)} />

  const rows = {
    ...props,
    expanded,
    edit,
    toggle,
    openMenu,
    field,
  }
  return (
    <div className="explorer" onContextMenu={(event) => openMenu(event, null)}>
      {edit?.kind === "create" && edit.parentRelPath === "" && field(0)}
      <ul className="explorer__list">
        {nodes.map((node) => (
          <TreeRow key={node.path} node={node} depth={0} {...rows} />
        ))}
      </ul>
      {menu && (
        <ExplorerMenu
          menu={menu}
          onClose={() => setMenu(null)}
          onNewFile={(parent) => startCreate(parent, "file")}
          onNewFolder={(parent) => startCreate(parent, "dir")}
          onRename={(node) =>
            startEdit({ kind: "rename", path: node.path, initial: node.name, isDir: node.type === "dir" })
          }
          onCopyPath={(node) =>
            void copyToClipboard(node.path).then(
              () => show("Copied path"),
              (failure) => showError(failure),
            )
          }
          onReveal={(path) => void props.onRevealPath(path).catch(showError)}
          onDelete={(node) =>
            void props.onTrash(node.path).then(() => show("Moved “" + node.name + "” to Trash"), showError)
          }
        />
      )}
      {toast && (
        <div role="status" className={`explorer__toast explorer__toast--${toast.tone}`}>
          {toast.text}
        </div>
      )}
    </div>
  )
}
