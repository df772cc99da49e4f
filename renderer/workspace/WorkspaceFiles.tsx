// The project's files as a tree: a click previews a file, a double click pins it, and a file can be renamed
// in place.
import { useState } from "react"
import { ChevronDown, ChevronRight, FileText, Folder, Pencil } from "lucide-react"
import { IconButton } from "../core/kit"
import type { ProjectTreeNode } from "../core/project/projectTypes"

type WorkspaceFilesProps = {
  name: string
  tree: readonly ProjectTreeNode[]
  activePath: string | null
  dirtyPaths: readonly string[]
  error: string | null
  onPreview: (path: string) => void
  onPin: (path: string) => void
  onRename: (path: string, newName: string) => void
}

export function WorkspaceFiles({ name, tree, error, ...rest }: WorkspaceFilesProps) {
  return (
    <nav className="workspace-files" aria-label="Project files">
      <div className="workspace-files__title">{name}</div>
      {error && (
        <p className="workspace-files__error" role="alert">
          {error}
        </p>
      )}
      <ul className="workspace-files__list">
        {tree.map((node) => (
          <FileNode key={node.path} node={node} depth={0} {...rest} />
        ))}
      </ul>
    </nav>
  )
}

type NodeProps = Omit<WorkspaceFilesProps, "name" | "tree" | "error"> & { node: ProjectTreeNode; depth: number }

function FileNode({ node, depth, ...rest }: NodeProps) {
  const [open, setOpen] = useState(true)
  const [renaming, setRenaming] = useState(false)
  const indent = { paddingLeft: 8 + depth * 14 }
  if (node.type === "dir")
    return (
      <li>
        <button type="button" className="workspace-files__row" style={indent} onClick={() => setOpen((was) => !was)}>
          {open ? <ChevronDown size={12} aria-hidden /> : <ChevronRight size={12} aria-hidden />}
          <Folder size={13} aria-hidden />
          <span className="workspace-files__name">{node.name}</span>
        </button>
        {open && (
          <ul className="workspace-files__list">
            {(node.children ?? []).map((child) => (
              <FileNode key={child.path} node={child} depth={depth + 1} {...rest} />
            ))}
          </ul>
        )}
      </li>
    )
  const active = node.path === rest.activePath
  const dirty = rest.dirtyPaths.includes(node.path)
  if (renaming)
    return (
      <li style={indent} className="workspace-files__rename">
        <input
          autoFocus
          aria-label={`New name for ${node.name}`}
          defaultValue={node.name}
          onBlur={() => setRenaming(false)}
          onKeyDown={(event) => {
            if (event.key === "Escape") setRenaming(false)
            if (event.key !== "Enter") return
            const next = event.currentTarget.value.trim()
            setRenaming(false)
            if (next && next !== node.name) rest.onRename(node.path, next)
          }}
        />
      </li>
    )
  return (
    <li className={active ? "workspace-files__item workspace-files__item--active" : "workspace-files__item"}>
      <button
        type="button"
        className="workspace-files__row"
        style={indent}
        aria-current={active ? "page" : undefined}
        onClick={() => rest.onPreview(node.path)}
        onDoubleClick={() => rest.onPin(node.path)}
      >
        <FileText size={13} aria-hidden />
        <span className="workspace-files__name">{node.name}</span>
        {dirty && <span className="workspace-files__dirty" aria-label="unsaved" />}
      </button>
      <IconButton icon={Pencil} label={`Rename ${node.name}`} size="sm" onClick={() => setRenaming(true)} />
    </li>
  )
}
