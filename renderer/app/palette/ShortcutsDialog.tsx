import { ModalDialog, ShortcutList, type Shortcut } from "../../core/kit"
import "./palette.css"

export function ShortcutsDialog({ shortcuts, onClose }: { shortcuts: readonly Shortcut[]; onClose: () => void }) {
  return (
    <ModalDialog title="Keyboard shortcuts" label="Keyboard shortcuts" width={420} onClose={onClose}>
      <div className="shortcuts-dialog__body">
        <ShortcutList shortcuts={shortcuts} />
      </div>
    </ModalDialog>
  )
}
