// The "Fenk AI" panel on the right of the main area, opened by the tab strip's toggle. Which assistant it
// shows follows the active tab: a section's own page, the library's for a reader, the writing assistant
// of a workspace's folder.
import { SidePanel } from "../core/kit"
import { useAiPanelOpen, type AiPanelScope } from "../core/stores/aiPanelStore"
import { AssistantPanel } from "../assistant/panel/AssistantPanel"
import type { AssistantPage } from "../assistant/panel/assistantScope"
import type { SessionTab } from "../core/shell/sessionTabs"

export function assistantPageOf(tab: SessionTab | null): { page: AssistantPage; projectRoot: string | null } {
  if (tab?.kind === "section") return { page: tab.section, projectRoot: null }
  if (tab?.kind === "reference") return { page: tab.target.review ? "reviews" : "references", projectRoot: null }
  return { page: "workspace", projectRoot: tab?.kind === "workspace" ? tab.root : null }
}

const SECTIONS_WITH_OWN_ASSISTANT: readonly string[] = ["references", "plan", "venues", "reviews"]

/// A workspace lays out its own assistant inspector, which knows the manuscript and the open file; a reader's side
/// panel holds the assistant about its paper; the Library, the Plan, Venues and Reviews show theirs in their own right
/// panels.
export function tabHasOwnAssistant(tab: SessionTab | null): boolean {
  if (tab?.kind === "workspace" || tab?.kind === "reference") return true
  return tab?.kind === "section" && SECTIONS_WITH_OWN_ASSISTANT.includes(tab.section)
}

export function AssistantSidePanel({ scope, tab }: { scope: AiPanelScope; tab: SessionTab | null }) {
  const [open, setOpen] = useAiPanelOpen(scope)
  const { page, projectRoot } = assistantPageOf(tab)
  if (tabHasOwnAssistant(tab)) return null
  return (
    <SidePanel side="right" open={open} onOpenChange={setOpen} railless headerSlot={null}>
      <AssistantPanel page={page} projectRoot={projectRoot} hideHeader onClose={() => setOpen(false)} />
    </SidePanel>
  )
}
