// The settings modal: a navigation of sections on the left, the active section on the right. Every control
// writes its setting at once; closing discards only the sections' passing state.
import "./settings.css"
import { useState, type ReactNode } from "react"
import { Bell, Globe, Info, Palette, Plug, Quote, Sparkles, User, Folder, X, type LucideIcon } from "lucide-react"
import { IconButton, Modal } from "../../core/kit"
import { keepFocusWhileTyping, leaveAfterTypedKeys } from "../../core/shell/typedKeys"
import { useCitationStyle, useDisplayLanguage, DISPLAY_LANGUAGES } from "../../core/stores/settings"
import { AboutSection } from "./AboutSection"
import { AccountSection } from "./AccountSection"
import { AiSection } from "./AiSection"
import { IntegrationsSection } from "./IntegrationsSection"
import { AppearanceSection, CitationsSection, LanguageSection, NotificationsSection } from "./PreferenceSections"
import { WorkspaceSection } from "./WorkspaceSection"
import { isSettingsSection, sectionLabel, SETTINGS_GROUPS, type SettingsSectionId } from "./settingsSections"

const ICONS: Record<SettingsSectionId, LucideIcon> = {
  account: User,
  workspace: Folder,
  appearance: Palette,
  ai: Sparkles,
  citations: Quote,
  notifications: Bell,
  language: Globe,
  integrations: Plug,
  about: Info,
}

function SectionContent({ id }: { id: SettingsSectionId }): ReactNode {
  switch (id) {
    case "account":
      return <AccountSection />
    case "workspace":
      return <WorkspaceSection />
    case "appearance":
      return <AppearanceSection />
    case "ai":
      return <AiSection />
    case "citations":
      return <CitationsSection />
    case "notifications":
      return <NotificationsSection />
    case "language":
      return <LanguageSection />
    case "integrations":
      return <IntegrationsSection />
    case "about":
      return <AboutSection />
    default: {
      const never: never = id
      return never
    }
  }
}

function useHints(): Partial<Record<SettingsSectionId, string>> {
  const citation = useCitationStyle()
  const language = useDisplayLanguage()
  return {
    citations: citation,
    language: DISPLAY_LANGUAGES.find((l) => l.code === language)?.label ?? language,
    about: "v0.1",
  }
}

export function SettingsDialog({ section, onClose }: { section?: string; onClose: () => void }) {
  const [active, setActive] = useState<SettingsSectionId>(isSettingsSection(section) ? section : "account")
  const hints = useHints()
  return (
    <Modal label="Settings" onClose={onClose} className="settings">
      <nav className="settings__nav" aria-label="Settings sections">
        {SETTINGS_GROUPS.map((group) => (
          <div key={group.title} className="settings__group">
            <div className="settings__group-title">{group.title}</div>
            {group.sections.map((id) => {
              const Icon = ICONS[id]
              return (
                <button
                  key={id}
                  type="button"
                  className="settings__nav-item"
                  aria-current={id === active ? "page" : undefined}
                  // A section's fields go with it: the keys typed into one before the press land there first.
                  onMouseDown={keepFocusWhileTyping}
                  onClick={() => leaveAfterTypedKeys(() => setActive(id))}
                >
                  <Icon size={15} aria-hidden />
                  <span className="settings__nav-label">{sectionLabel(id)}</span>
                  {hints[id] && <span className="settings__nav-hint">{hints[id]}</span>}
                </button>
              )
            })}
          </div>
        ))}
      </nav>
      <section className="settings__main">
        <header className="settings__header">
          <h2 className="settings__title">{sectionLabel(active)}</h2>
          <IconButton
            icon={X}
            label="Close settings"
            size="sm"
            onMouseDown={keepFocusWhileTyping}
            onClick={() => leaveAfterTypedKeys(onClose)}
          />
        </header>
        <div className="settings__content">
          <SectionContent key={active} id={active} />
        </div>
      </section>
    </Modal>
  )
}
