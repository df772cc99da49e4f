// The window's layout: the tab strip over the rail and the main area, overlays on top; under the main area's
// screen a dock for what must stay in view without covering it (the import tray). Screens render their toolbar
// controls into the strip through the panel portal.
import { useState, type ReactNode } from "react"
import { PanelPortalTarget } from "../core/kit"
import type { AiPanelScope } from "../core/stores/aiPanelStore"
import { TabStrip } from "./TabStrip"
import type { SessionTab } from "../core/shell/sessionTabs"

type AppShellLayoutProps = {
  tabs: SessionTab[]
  activeId: string | null
  onActivate: (id: string) => void
  onPin: (id: string) => void
  onClose: (id: string) => void
  aiScope: AiPanelScope
  rail: ReactNode
  assistant?: ReactNode
  overlays?: ReactNode
  dock?: ReactNode
  children: ReactNode
}

export function AppShellLayout({
  tabs,
  activeId,
  onActivate,
  onPin,
  onClose,
  aiScope,
  rail,
  assistant,
  overlays,
  dock,
  children,
}: AppShellLayoutProps) {
  const [toolbar, setToolbar] = useState<HTMLDivElement | null>(null)
  return (
    <div className="app-shell">
      <TabStrip
        tabs={tabs}
        activeId={activeId}
        onActivate={onActivate}
        onPin={onPin}
        onClose={onClose}
        toolbarSlot={setToolbar}
        aiScope={aiScope}
      />
      <div className="app-shell__row">
        {rail}
        <main className="app-shell__main">
          <PanelPortalTarget.Provider value={toolbar}>{children}</PanelPortalTarget.Provider>
          {dock}
        </main>
        {assistant}
      </div>
      {overlays}
    </div>
  )
}
