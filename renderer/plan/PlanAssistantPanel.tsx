import { Sparkle } from "lucide-react"
import { AssistantPanel } from "../assistant/panel/AssistantPanel"
import { TabbedSidePanel } from "../core/kit"
import type { Manuscript } from "./manuscriptRecords"

/// What the Plan's assistant is told: the manuscript selected in the left list, or none.
export function planViewContext(selected: Manuscript | null) {
  return {
    surface: "plan",
    currentManuscript: selected
      ? {
          id: selected.id,
          title: selected.title,
          root: selected.root ?? null,
          status: selected.status,
          venue: selected.venue?.name ?? null,
          deadline: selected.deadline ?? null,
        }
      : null,
  }
}

type PlanAssistantPanelProps = {
  open: boolean
  onOpenChange: (open: boolean) => void
  selected: Manuscript | null
}

/// The Plan's right panel: the assistant, grounded in the selected manuscript.
export function PlanAssistantPanel({ open, onOpenChange, selected }: PlanAssistantPanelProps) {
  const tabs = [
    {
      id: "ai",
      label: "Agent",
      icon: Sparkle,
      render: () => (
        <AssistantPanel
          page="plan"
          hideHeader
          onClose={() => onOpenChange(false)}
          getViewContext={() => planViewContext(selected)}
        />
      ),
    },
  ]
  return <TabbedSidePanel open={open} onOpenChange={onOpenChange} tabs={tabs} value="ai" onChange={() => {}} />
}
