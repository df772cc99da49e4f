import type { ReactNode } from "react"
import { Info, Sparkle } from "lucide-react"
import { AssistantPanel } from "../assistant/panel/AssistantPanel"
import { TabbedSidePanel } from "../core/kit"

export type LibraryPanelTab = "ai" | "details"

type LibraryRightPanelProps = {
  open: boolean
  onOpenChange: (open: boolean) => void
  tab: LibraryPanelTab
  onTabChange: (tab: LibraryPanelTab) => void
  getViewContext: () => unknown
  /** What the Detail tab shows for the current selection. */
  detail: ReactNode
}

/// The Library's right panel: the assistant about the library, and the selection's details.
export function LibraryRightPanel(props: LibraryRightPanelProps) {
  const tabs = [
    {
      id: "ai",
      label: "Agent",
      icon: Sparkle,
      render: () => <AssistantPanel page="references" hideHeader getViewContext={props.getViewContext} />,
    },
    { id: "details", label: "Detail", icon: Info, render: () => props.detail },
  ]
  return (
    <TabbedSidePanel
      open={props.open}
      onOpenChange={props.onOpenChange}
      tabs={tabs}
      value={props.tab}
      onChange={(id) => props.onTabChange(id as LibraryPanelTab)}
    />
  )
}
