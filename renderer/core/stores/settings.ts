// The plain preferences: one local-storage key each, read once when the script loads.
import { useStore } from "./store"
import { createStoredFlag, createStoredSetting } from "./storedSetting"

export const CITATION_STYLES = ["APA", "MLA", "Chicago", "IEEE", "Vancouver", "Nature"] as const
export type CitationStyle = (typeof CITATION_STYLES)[number]

export const DISPLAY_LANGUAGES = [
  { code: "en", label: "English" },
  { code: "ko", label: "한국어" },
  { code: "ja", label: "日本語" },
  { code: "zh", label: "简体中文" },
  { code: "de", label: "Deutsch" },
  { code: "es", label: "Español" },
  { code: "fr", label: "Français" },
] as const

export const citationStyleSetting = createStoredSetting("fenk.citation", "APA")
export const emailSetting = createStoredSetting("fenk.email", "")
export const manuscriptsDirSetting = createStoredSetting("fenk.manuscriptsDir", "")
export const languageSetting = createStoredSetting("fenk.language", "en")
export const remindersSetting = createStoredFlag("fenk.reminders", true)
export const emailDigestSetting = createStoredFlag("fenk.emailDigest", false)
export const agentPresenceSetting = createStoredFlag("fenk.agentPresenceVisible", true)

export const useCitationStyle = () => useStore(citationStyleSetting)
export const useEmail = () => useStore(emailSetting)
export const useManuscriptsDir = () => useStore(manuscriptsDirSetting)
export const useDisplayLanguage = () => useStore(languageSetting)
export const useReminders = () => useStore(remindersSetting)
export const useEmailDigest = () => useStore(emailDigestSetting)
export const useAgentPresenceVisible = () => useStore(agentPresenceSetting)

export type ChatTextSize = "small" | "default" | "large"

/// Once per profile: "large" used to be the middle size, so old "large" choices become "default".
export function migrateChatTextSize(): void {
  try {
    if (localStorage.getItem("fenk.chatTextSize.v2") === "1") return
    if (localStorage.getItem("fenk.chatTextSize") === "large") localStorage.setItem("fenk.chatTextSize", "default")
    localStorage.setItem("fenk.chatTextSize.v2", "1")
  } catch {
    // Storage refused: try again at the next start.
  }
}

migrateChatTextSize()
export const chatTextSizeSetting = createStoredSetting("fenk.chatTextSize", "default")
export const useChatTextSize = () => useStore(chatTextSizeSetting)

/// The text-role class chat messages use at a size; an unknown stored text reads as the default size.
export function chatTextClass(size: string): string {
  switch (size) {
    case "small":
      return "text-body"
    case "large":
      return "text-section"
    default:
      return "text-chat"
  }
}

/// The feedback service's address (scheme and host): a deployment value, empty until one is set.
export const feedbackHostSetting = createStoredSetting("fenk.feedbackHost", "")
