// One entry of the explorer's tree and, for an open folder, its children.
import type { MouseEvent, ReactNode } from "react"
import { ChevronRight, FileText, Folder, FolderOpen } from "lucide-react"
import type { ProjectTreeNode } from "../../core/project/projectTypes"
import { keepFocusWhileTyping, leaveAfterTypedKeys } from "../../core/shell/typedKeys"
import { AgentFileActivityBadge } from "../WorkspaceTabStrip"
import type { ExplorerProps } from "./explorerTypes"
import type { ExplorerEdit } from "./explorerEdit"

const indent = (depth: number) => ({ paddingLeft: 8 + 14 * depth })

export type TreeRowProps = Omit<ExplorerProps, "nodes"> & {
  node: ProjectTreeNode
  depth: number
  expanded: ReadonlySet<string>
  edit: ExplorerEdit | null
  toggle: (path: string) => void
  openMenu: (event: MouseEvent, node: ProjectTreeNode | null) => void
  field: (depth: number) => ReactNode
}

export function TreeRow({ node, depth, ...rest }: TreeRowProps) {
  const { edit, openMenu } = rest
  const renaming = edit?.kind === "rename" && edit.path === node.path
  if (node.type === "dir") {
    const open = rest.expanded.has(node.path)
    const Icon = open ? FolderOpen : Folder
    return (
      <li>
        {renaming ? (
          rest.field(depth)
        ) : (
          <button
            type="button"
            className="explorer__row"
            style={indent(depth)}
            title={node.name}
            aria-expanded={open}
            onClick={() => rest.toggle(node.path)}
            onContextMenu={(event) => openMenu(event, node)}
          >
            <ChevronRight
              size={12}
              aria-hidden
              className={open ? "explorer__chevron explorer__chevron--open" : "explorer__chevron"}
            />
            <Icon size={13} aria-hidden />
            <span className="explorer__name">{node.name}</span>
          </button>
        )}
        {open && (
          <ul className="explorer__list">
            {edit?.kind === "create" && edit.parentRelPath === node.path && rest.field(depth + 1)}
            {(node.children ?? []).map((child) => (
              <TreeRow key={child.path} node={child} depth={depth + 1} {...rest} />
            ))}
          </ul>
        )}
      </li>
    )
  }
  const active = node.path === rest.activePath
  const editable = node.editable !== false
  const activity = rest.fileActivityByPath.get(node.path)
  return (
    <li className={active ? "explorer__item--active" : undefined}>
      {renaming ? (
        rest.field(depth)
      ) : (
        <button
          type="button"
          className="explorer__row"
          style={indent(depth)}
          title={node.name}
          aria-current={active ? "page" : undefined}
          // The keys typed before the click go where they were typed, then the file opens.
          onMouseDown={(event) => event.button === 0 && keepFocusWhileTyping(event)}
          onClick={() => editable && leaveAfterTypedKeys(() => rest.onPreview(node.path))}
          onDoubleClick={() => editable && leaveAfterTypedKeys(() => rest.onPin(node.path))}
          onContextMenu={(event) => openMenu(event, node)}
        >
          <span className="explorer__spacer" />
          <FileText size={13} aria-hidden style={editable ? undefined : { opacity: 0.4 }} />
          <span className="explorer__name">{node.name}</span>
          {activity && <AgentFileActivityBadge activity={activity} compact />}
        </button>
      )}
    </li>
  )
}
