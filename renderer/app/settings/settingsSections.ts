// The sections of the settings dialog, in order, and the groups its navigation lists them under.

export type SettingsSectionId =
  "account" | "workspace" | "appearance" | "ai" | "citations" | "notifications" | "language" | "integrations" | "about"

export const SETTINGS_SECTIONS: readonly { id: SettingsSectionId; label: string }[] = [
  { id: "account", label: "Account" },
  { id: "workspace", label: "Workspace" },
  { id: "appearance", label: "Appearance" },
  { id: "ai", label: "AI assistant" },
  { id: "citations", label: "Citations" },
  { id: "notifications", label: "Notifications" },
  { id: "language", label: "Language" },
  { id: "integrations", label: "Integrations" },
  { id: "about", label: "About" },
]

/// The language section is reachable only by opening the dialog on it.
export const SETTINGS_GROUPS: readonly { title: string; sections: readonly SettingsSectionId[] }[] = [
  { title: "Account", sections: ["account", "workspace"] },
  { title: "Preferences", sections: ["appearance", "ai", "citations", "notifications", "integrations", "about"] },
]

export const isSettingsSection = (value: unknown): value is SettingsSectionId =>
  SETTINGS_SECTIONS.some((section) => section.id === value)

export const sectionLabel = (id: SettingsSectionId) => SETTINGS_SECTIONS.find((s) => s.id === id)?.label ?? "Settings"
