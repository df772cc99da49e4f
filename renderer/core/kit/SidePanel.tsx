import { useEffect, type ReactNode } from "react"
import { PanelLeftClose, PanelLeftOpen, PanelRightClose, PanelRightOpen } from "lucide-react"
import { IconButton } from "./Button"
import type { PanelSide } from "./geometry"
import { PanelBar } from "./layout"
import { LEFT_PANEL_COMBO, RIGHT_PANEL_COMBO } from "./panelEvents"
import { usePanelRoom } from "./panelRoom"
import { ResizableSidePanel } from "./ResizableSidePanel"

const comboFor = (side: PanelSide) => (side === "left" ? LEFT_PANEL_COMBO : RIGHT_PANEL_COMBO)

export function CollapseButton({ side, onClick }: { side: PanelSide; onClick: () => void }) {
  return (
    <IconButton
      icon={side === "left" ? PanelLeftClose : PanelRightClose}
      label="Collapse"
      shortcut={comboFor(side)}
      tooltipDelay={0}
      tooltipSide="bottom"
      size="sm"
      onClick={onClick}
    />
  )
}

/// What a closed side panel leaves: a 40 px strip with the button that opens it again.
export function CollapsedRail({ side, onExpand }: { side: PanelSide; onExpand: () => void }) {
  return (
    <aside className={`kit-rail kit-rail--${side}`}>
      <IconButton
        icon={side === "left" ? PanelLeftOpen : PanelRightOpen}
        label="Expand"
        shortcut={comboFor(side)}
        tooltipDelay={0}
        tooltipSide={side === "left" ? "right" : "left"}
        size="sm"
        onClick={onExpand}
      />
    </aside>
  )
}

export type SidePanelProps = {
  side: PanelSide
  open: boolean
  onOpenChange: (open: boolean) => void
  header?: ReactNode
  /// Replaces the whole header bar; null for none.
  headerSlot?: ReactNode
  footer?: ReactNode
  reserve?: number
  initial?: number
  min?: number
  max?: number
  railless?: boolean
  className?: string
  children?: ReactNode
}

export function SidePanel({
  side,
  open,
  onOpenChange,
  header,
  headerSlot,
  footer,
  railless = false,
  children,
  ...size
}: SidePanelProps) {
  const room = usePanelRoom()
  useEffect(() => {
    room.report(side, open)
    return () => room.report(side, false)
  }, [room.report, side, open]) // eslint-disable-line react-hooks/exhaustive-deps
  if (!open) return railless ? null : <CollapsedRail side={side} onExpand={() => onOpenChange(true)} />
  // Open, but the frame has no room for it beside the other panel: its rail takes the room back when expanded.
  if (room.yielding === side) return <CollapsedRail side={side} onExpand={() => room.claim(side)} />
  return (
    <ResizableSidePanel side={side} reserve={room.reserve} {...size}>
      {headerSlot !== undefined ? (
        headerSlot
      ) : (
        <PanelBar>
          <div className="kit-bar__title">{header}</div>
          <CollapseButton side={side} onClick={() => onOpenChange(false)} />
        </PanelBar>
      )}
      <div className="kit-side-panel__content">{children}</div>
      {footer && <div className="kit-side-panel__footer">{footer}</div>}
    </ResizableSidePanel>
  )
}
