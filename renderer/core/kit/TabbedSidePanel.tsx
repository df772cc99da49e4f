import type { ReactNode } from "react"
import type { LucideIcon } from "lucide-react"
import { PanelBar } from "./layout"
import { CollapseButton, SidePanel } from "./SidePanel"
import { Tabs } from "./Tabs"

export type SidePanelTab = {
  id: string
  label: string
  icon?: LucideIcon
  title?: string
  render: (close: () => void) => ReactNode
}

type TabbedSidePanelProps = {
  open: boolean
  onOpenChange: (open: boolean) => void
  tabs: readonly SidePanelTab[]
  value?: string
  onChange?: (id: string) => void
  railless?: boolean
}

/// A right side panel of tabs. Only the shown tab is rendered; an unknown value shows the first.
export function TabbedSidePanel({ open, onOpenChange, tabs, value, onChange, railless = true }: TabbedSidePanelProps) {
  const shown = tabs.find((tab) => tab.id === value) ?? tabs[0]
  const close = () => onOpenChange(false)
  const header =
    tabs.length > 1 ? (
      <PanelBar>
        <Tabs variant="pill" tabs={tabs} active={shown.id} onSelect={(id) => onChange?.(id)} />
        <span className="kit-bar__spacer" />
        <CollapseButton side="right" onClick={close} />
      </PanelBar>
    ) : null
  return (
    <SidePanel side="right" open={open} onOpenChange={onOpenChange} railless={railless} headerSlot={header}>
      {shown?.render(close)}
    </SidePanel>
  )
}
