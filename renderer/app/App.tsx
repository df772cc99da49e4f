// The application shell: tabs, rail, home screen and overlays. What they do lives in `useShellActions`.
import "../core/kit"
import "./shell.css"
import "./home/home.css"
import { HomeScreen } from "./home/HomeScreen"
import { Rail } from "./home/Rail"
import { RailContext } from "./home/railContext"
import { CommandPalette } from "./palette/CommandPalette"
import { ShortcutsDialog } from "./palette/ShortcutsDialog"
import { NewManuscriptDialog } from "../plan/NewManuscriptDialog"
import { useManuscripts } from "../plan/useManuscripts"
import { AppShellLayout } from "./AppShellLayout"
import { SettingsDialog } from "./settings/SettingsDialog"
import { AssistantSidePanel } from "./AssistantSidePanel"
import { TabContents } from "./TabContents"
import { useSessionTabs } from "./useSessionTabs"
import { useShellActions } from "./useShellActions"
import { ImportQueueProvider } from "../library/ImportQueueProvider"
import { ImportTray } from "./ImportTray"
import { useResumeRecovery } from "./useResumeRecovery"
import { QuitGuard } from "./QuitDialog"
import { VenueFinderDialog } from "../venues/finder/VenueFinderDialog"

export function App() {
  const tabs = useSessionTabs()
  const store = useManuscripts()
  const shell = useShellActions(tabs, store)
  const active = tabs.active
  const aiScope = active?.kind === "section" ? "explore" : active?.kind === "reference" ? "reader" : "workspace"
  useResumeRecovery()

  return (
    <ImportQueueProvider>
      <RailContext.Provider value={shell.rail}>
        <AppShellLayout
          tabs={tabs.tabs}
          activeId={tabs.activeId}
          onActivate={tabs.activate}
          onPin={tabs.pinReference}
          onClose={tabs.close}
          aiScope={aiScope}
          assistant={<AssistantSidePanel scope={aiScope} tab={active} />}
          rail={
            <Rail
              active={active?.kind === "section" ? active.section : "workspace"}
              onNav={tabs.nav}
              onNewManuscript={shell.openNewManuscript}
              onOpenManuscript={() => void shell.openFolder()}
              onConnectSsh={shell.connectSsh}
              popoverOpen={shell.profileOpen}
              onPopoverOpen={shell.setProfileOpen}
              onOpenSettings={() => shell.openSettings()}
            />
          }
          dock={<ImportTray onOpenLibrary={() => tabs.nav("references")} activeTab={tabs.activeId} />}
          overlays={
            <>
              {shell.paletteOpen && (
                <CommandPalette
                  host={{
                    nav: tabs.nav,
                    openSettings: () => shell.openSettings(),
                    importReferences: shell.importReferences,
                    selectPaper: shell.selectPaper,
                  }}
                  onClose={shell.closePalette}
                />
              )}
              {shell.shortcutsOpen && <ShortcutsDialog shortcuts={shell.shortcuts} onClose={shell.closeShortcuts} />}
              {shell.settingsSection !== null && (
                <SettingsDialog
                  key={shell.settingsSection}
                  section={shell.settingsSection}
                  onClose={shell.closeSettings}
                />
              )}
              {shell.newManuscriptOpen && (
                <NewManuscriptDialog
                  onClose={shell.closeNewManuscript}
                  onCreate={(name, location) => {
                    shell.closeNewManuscript()
                    void shell.createManuscript(name, location)
                  }}
                />
              )}
              {shell.venueFinderFor && (
                <VenueFinderDialog
                  key={shell.venueFinderFor.id}
                  manuscript={shell.venueFinderFor}
                  onConfirm={shell.confirmVenue}
                  onClose={shell.closeVenueFinder}
                />
              )}
              {shell.confirmDialog}
              <QuitGuard />
            </>
          }
        >
          {tabs.tabs.length === 0 ? (
            <HomeScreen
              onNav={tabs.nav}
              onNewManuscript={shell.openNewManuscript}
              onOpenManuscript={() => void shell.openFolder()}
              onConnectSsh={shell.connectSsh}
              manuscripts={store.manuscripts}
              onOpenRecent={shell.openManuscript}
            />
          ) : (
            <TabContents
              tabs={tabs.tabs}
              activeId={tabs.activeId}
              isMounted={tabs.isMounted}
              sectionsSeen={tabs.sectionsSeen}
              screens={shell.screens}
            />
          )}
        </AppShellLayout>
      </RailContext.Provider>
    </ImportQueueProvider>
  )
}
