// The sections that bind one control to one stored preference each.
import { SegmentedControl, Select, SettingBlock, ToggleRow } from "../../core/kit"
import {
  CITATION_STYLES,
  chatTextClass,
  chatTextSizeSetting,
  citationStyleSetting,
  DISPLAY_LANGUAGES,
  emailDigestSetting,
  languageSetting,
  remindersSetting,
  useChatTextSize,
  useCitationStyle,
  useDisplayLanguage,
  useEmailDigest,
  useReminders,
  type ChatTextSize,
} from "../../core/stores/settings"
import { themeStore, useTheme, type Theme } from "../../core/stores/themeStore"

export function AppearanceSection() {
  const theme = useTheme()
  const size = useChatTextSize()
  return (
    <>
      <SettingBlock label="Theme" description="Match your system, or set it manually.">
        <SegmentedControl<Theme>
          ariaLabel="Theme"
          value={theme === "system" || theme === "light" ? theme : "dark"}
          onChange={(next) => themeStore.set(next)}
          options={[
            { value: "system", label: "System" },
            { value: "light", label: "Light" },
            { value: "dark", label: "Dark" },
          ]}
        />
      </SettingBlock>
      <SettingBlock
        label="Chat text size"
        description="Size of AI chat messages. The preview below updates as you choose."
      >
        <SegmentedControl<ChatTextSize>
          ariaLabel="Chat text size"
          value={size === "small" || size === "large" ? size : "default"}
          onChange={(next) => chatTextSizeSetting.set(next)}
          options={[
            { value: "small", label: "Small" },
            { value: "default", label: "Medium" },
            { value: "large", label: "Large" },
          ]}
        />
      </SettingBlock>
      <div className="settings__preview">
        <div className="settings__preview-caption">Assistant</div>
        <div className={`settings__preview-bubble ${chatTextClass(size)}`}>
          Here’s how AI chat messages will look. Your <strong>key points</strong> stay easy to scan at this size.
        </div>
      </div>
    </>
  )
}

export function CitationsSection() {
  const style = useCitationStyle()
  return (
    <SettingBlock label="Reference style" description="Default style for in-text citations and exports.">
      <Select
        ariaLabel="Reference style"
        value={style}
        onChange={(next) => citationStyleSetting.set(next)}
        options={CITATION_STYLES.map((name) => ({ value: name, label: name }))}
      />
    </SettingBlock>
  )
}

export function NotificationsSection() {
  const reminders = useReminders()
  const digest = useEmailDigest()
  return (
    <>
      <ToggleRow
        label="Deadline reminders"
        description="Alert me as submission deadlines approach."
        checked={reminders}
        onChange={(on) => remindersSetting.set(on)}
      />
      <ToggleRow
        label="Weekly email digest"
        description="A Monday summary of what's due this week."
        checked={digest}
        onChange={(on) => emailDigestSetting.set(on)}
      />
    </>
  )
}

export function LanguageSection() {
  const language = useDisplayLanguage()
  return (
    <SettingBlock label="Display language" description="More languages coming — this saves your preference for now.">
      <Select
        ariaLabel="Display language"
        value={language}
        onChange={(next) => languageSetting.set(next)}
        options={DISPLAY_LANGUAGES.map((l) => ({ value: l.code, label: l.label }))}
      />
    </SettingBlock>
  )
}
