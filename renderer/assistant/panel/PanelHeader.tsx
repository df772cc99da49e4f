// The panel's header: its title, the history toggle, New chat and the embedding screen's collapse. Screens that
// embed the panel under their own tab bar ask for the compact form, one slim row; on its own it carries a heading.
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
  compact?: boolean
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
  compact = false,
  children,
}: PanelHeaderProps) {
  const Title = compact ? "div" : "h2"
  return (
    <div className={compact ? "assistant-header assistant-header--compact" : "assistant-header"}>
      <Title className="assistant-header__title">{historyOpen ? "Chat history" : title}</Title>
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
