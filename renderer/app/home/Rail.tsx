// The narrow bar at the window's left edge: sections, manuscripts, adding one, and the profile.
import { useState } from "react"
import { Plus } from "lucide-react"
import { MenuItem, MenuSeparator, pagePoint, Popover, Tooltip } from "../../core/kit"
import type { Manuscript } from "../../plan/manuscriptRecords"
import type { NavTarget, Section } from "../../core/shell/sessionTabs"
import { AddManuscriptMenu } from "./AddManuscriptMenu"
import type { SshConnectRequest } from "./SshConnectDialog"
import { ManuscriptAvatar } from "./ManuscriptAvatar"
import { ProfileButton } from "./ProfileButton"
import { useRailContext } from "./railContext"
import { RAIL_SECTIONS } from "./sections"
import { useWaitingWorkspaceRoots } from "../../assistant/waitingWorkspaces"
import { keepFocusWhileTyping, leaveAfterTypedKeys } from "../../core/shell/typedKeys"

const WAITING_LABEL = "The assistant is waiting for your permission"

type RailProps = {
  active: Section | "workspace"
  onNav: (target: NavTarget) => void
  onNewManuscript?: () => void
  onOpenManuscript?: () => void
  onConnectSsh?: (request: SshConnectRequest) => Promise<unknown>
  popoverOpen: boolean
  onPopoverOpen: (open: boolean) => void
  onOpenSettings: () => void
}

export function Rail({
  active,
  onNav,
  onNewManuscript,
  onOpenManuscript,
  onConnectSsh,
  popoverOpen,
  onPopoverOpen,
  onOpenSettings,
}: RailProps) {
  const { manuscripts } = useRailContext()
  const canAdd = onNewManuscript !== undefined || onOpenManuscript !== undefined || onConnectSsh !== undefined
  return (
    <nav className="rail" aria-label="Sections">
      {RAIL_SECTIONS.map(({ section, label, icon: Icon, combo }) => (
        <Tooltip key={section} label={label} shortcut={combo} side="right" delay={0}>
          <button
            type="button"
            aria-label={label}
            aria-current={active === section ? "page" : undefined}
            className={active === section ? "rail__button rail__button--active" : "rail__button"}
            onMouseDown={keepFocusWhileTyping}
            onClick={() => leaveAfterTypedKeys(() => onNav(section))}
          >
            <Icon size={18} strokeWidth={1.8} aria-hidden />
          </button>
        </Tooltip>
      ))}
      {(onNewManuscript || manuscripts.length > 0) && <div className="rail__divider" role="separator" />}
      <div className="rail__manuscripts">
        {manuscripts.map((manuscript) => (
          <RailManuscript key={manuscript.id} manuscript={manuscript} />
        ))}
        {canAdd && (
          <AddManuscriptMenu
            hover
            onNewManuscript={onNewManuscript}
            onOpenManuscript={onOpenManuscript}
            onConnectSsh={onConnectSsh}
            trigger={({ open, toggle }) => (
              <Tooltip label="Add manuscript" side="right" delay={0} disabled={open}>
                <button
                  type="button"
                  aria-label="Add manuscript"
                  aria-expanded={open}
                  className="rail__button rail__add"
                  onClick={toggle}
                >
                  <Plus size={18} strokeWidth={1.8} aria-hidden />
                </button>
              </Tooltip>
            )}
          />
        )}
      </div>
      <ProfileButton open={popoverOpen} onOpenChange={onPopoverOpen} onOpenSettings={onOpenSettings} />
    </nav>
  )
}

function RailManuscript({ manuscript }: { manuscript: Manuscript }) {
  const { activeRoot, onOpenManuscript, onRemoveManuscript } = useRailContext()
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null)
  const current = manuscript.root !== undefined && manuscript.root === activeRoot
  const waitingRoots = useWaitingWorkspaceRoots()
  const waiting = manuscript.root !== undefined && waitingRoots.has(manuscript.root)
  return (
    <>
      <Tooltip label={manuscript.title} side="right" delay={0}>
        <button
          type="button"
          aria-label={manuscript.title}
          aria-current={current ? "true" : undefined}
          className={current ? "rail__manuscript rail__manuscript--current" : "rail__manuscript"}
          onMouseDown={keepFocusWhileTyping}
          onClick={() => leaveAfterTypedKeys(() => onOpenManuscript(manuscript))}
          onContextMenu={(event) => {
            if (!onRemoveManuscript) return
            event.preventDefault()
            setMenuAt(pagePoint(event))
          }}
        >
          <ManuscriptAvatar name={manuscript.title} seed={manuscript.id} size={28} faded={!current} />
          {waiting && <span className="rail__waiting" role="img" aria-label={WAITING_LABEL} title={WAITING_LABEL} />}
        </button>
      </Tooltip>
      {menuAt && onRemoveManuscript && (
        <Popover
          onClose={() => setMenuAt(null)}
          closeOnEscape
          point={menuAt}
          width={208}
          estHeight={78}
          padding="xs"
          role="menu"
          ariaLabel={manuscript.title}
        >
          <div className="rail__menu-title" title={manuscript.title}>
            {manuscript.title}
          </div>
          <MenuSeparator />
          <MenuItem
            danger
            onClick={() => {
              setMenuAt(null)
              onRemoveManuscript(manuscript)
            }}
          >
            Remove from Workspace
          </MenuItem>
          <div className="rail__menu-note">The folder on disk is kept.</div>
        </Popover>
      )}
    </>
  )
}
