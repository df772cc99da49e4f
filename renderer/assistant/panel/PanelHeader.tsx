// The panel's compact header: its title, the history toggle, New chat and the embedding screen's collapse.
import type { ReactNode, RefObject } from "react"
import { History, PanelRightClose, SquarePen } from "lucide-react"
import { IconButton } from "../../core/kit"

type PanelHeaderProps = {
  title: ReactNode
  historyOpen: boolean
  historyToggle?: RefObject<HTMLDivElement | null>
  onToggleHistory?: () => void
  onNewChat: () => void
  onClose?: () => void
  children?: ReactNode
}

/// The history popover comes in as children, anchored under the header.
export function PanelHeader({
  title,
  historyOpen,
  historyToggle,
  onToggleHistory,
  onNewChat,
  onClose,
  children,
}: PanelHeaderProps) {
  return (
    <div className="assistant-header">
      <div className="assistant-header__title">{historyOpen ? "Chat history" : title}</div>
      {onToggleHistory && (
        <div ref={historyToggle}>
          <IconButton icon={History} label="Chat history" size="sm" active={historyOpen} onClick={onToggleHistory} />
        </div>
      )}
      <IconButton icon={SquarePen} label="New chat" size="sm" onClick={onNewChat} />
      {onClose && <IconButton icon={PanelRightClose} label="Collapse" size="sm" onClick={onClose} />}
      {children}
    </div>
  )
}
