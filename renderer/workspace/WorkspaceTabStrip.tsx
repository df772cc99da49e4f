// The tabs above the workspace's working area, with the assistant's activity on editor tabs.
import { BookOpen, FileText, FileType, History, type LucideIcon } from "lucide-react"
import { TabCloseButton } from "../core/kit"
import { keepFocusWhileTyping, leaveAfterTypedKeys } from "../core/shell/typedKeys"
import { agentFileActivityLabel, type WorkspaceAgentFileActivity } from "./agentFileActivity"
import { tabPath, type WorkspaceTab } from "./workspaceTabs"

const ICONS: Record<string, LucideIcon> = { editor: FileText, pdf: FileType, reference: BookOpen, version: History }

type WorkspaceTabStripProps = {
  tabs: readonly WorkspaceTab[]
  activeId: string | null
  /** Files whose tab shows the unsaved mark. */
  unsavedPaths: ReadonlySet<string>
  /** Files another program moved away or deleted. */
  missingPaths?: ReadonlySet<string>
  fileActivityByPath: ReadonlyMap<string, WorkspaceAgentFileActivity>
  onActivate: (id: string) => void
  onPin: (id: string) => void
  onClose: (id: string) => void
}

export function WorkspaceTabStrip({
  tabs,
  activeId,
  unsavedPaths,
  missingPaths,
  fileActivityByPath,
  onActivate,
  onPin,
  onClose,
}: WorkspaceTabStripProps) {
  return (
    <div className="workspace-tabs" role="tablist" aria-label="Workspace tabs">
      {tabs.map((tab) => {
        const active = tab.id === activeId
        const Icon = ICONS[tab.kind] ?? FileText
        const path = tabPath(tab)
        const activity = path === null ? undefined : fileActivityByPath.get(path)
        const missing = path !== null && missingPaths?.has(path) === true
        return (
          <div
            key={tab.id}
            role="tab"
            aria-selected={active}
            tabIndex={active ? 0 : -1}
            title={missing ? `${tab.title} — moved or deleted on disk` : tab.title}
            className={active ? "workspace-tabs__tab workspace-tabs__tab--active" : "workspace-tabs__tab"}
            // The keys typed before the click go where they were typed, then the tab shows.
            onClick={() => leaveAfterTypedKeys(() => onActivate(tab.id))}
            onDoubleClick={() => onPin(tab.id)}
            onKeyDown={(event) => (event.key === "Enter" || event.key === " ") && onActivate(tab.id)}
            onMouseDown={(event) => {
              if (event.button === 0) return keepFocusWhileTyping(event)
              if (event.button !== 1) return
              event.preventDefault()
              onClose(tab.id)
            }}
          >
            <Icon size={13} strokeWidth={1.8} aria-hidden className="workspace-tabs__icon" />
            <span
              className={[
                "workspace-tabs__title",
                tab.preview && "workspace-tabs__title--preview",
                missing && "workspace-tabs__title--missing",
              ]
                .filter(Boolean)
                .join(" ")}
            >
              {tab.title}
            </span>
            {missing && <span className="workspace-tabs__missing">(moved or deleted)</span>}
            {activity && <AgentFileActivityBadge activity={activity} compact />}
            {path !== null && unsavedPaths.has(path) && (
              <span
                className="workspace-tabs__unsaved"
                role="img"
                aria-label="Unsaved changes"
                title="Unsaved changes"
              />
            )}
            <TabCloseButton title={tab.title} active={active} onClose={() => onClose(tab.id)} />
          </div>
        )
      })}
      <div className="workspace-tabs__filler" />
    </div>
  )
}

export function AgentFileActivityBadge({
  activity,
  compact,
}: {
  activity: WorkspaceAgentFileActivity
  compact?: boolean
}) {
  const classes = [
    "wq-agent-file-activity",
    `wq-agent-file-activity-${activity.kind}`,
    `wq-agent-file-activity-${activity.phase}`,
    compact && "wq-agent-file-activity-compact",
  ]
  return (
    <span className={classes.filter(Boolean).join(" ")} title={activity.message} aria-label={activity.message}>
      {agentFileActivityLabel(activity)}
    </span>
  )
}
