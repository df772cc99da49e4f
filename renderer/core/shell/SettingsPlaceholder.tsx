import { Settings } from "lucide-react"
import { EmptyState, ModalDialog } from "../kit"

/// Stands in for the settings dialog until it lands; opened at the section the caller asked for.
export function SettingsPlaceholder({ section, onClose }: { section: string; onClose: () => void }) {
  return (
    <ModalDialog title="Settings" width={520} onClose={onClose}>
      <EmptyState
        icon={Settings}
        title="Settings"
        body={`Your ${section === "account" ? "account, appearance, assistant and library" : section} settings will be changed here.`}
      />
    </ModalDialog>
  )
}
