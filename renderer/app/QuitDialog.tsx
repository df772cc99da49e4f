// The question before the app quits with unsaved work: which files, and which saves of their own failed, then save
// all, discard or stay.
import { Button, ModalBody, ModalFooter, ModalShell } from "../core/kit"
import type { FailedSave } from "../core/shell/pendingSaves"
import type { UnsavedWork } from "../core/shell/unsavedWork"
import { useQuitGuard } from "./useQuitGuard"

/// The quit guard and its question. A component of its own: what the guard watches changes while the user types
/// (a field holding its text until it is saved), and only this needs to know.
export function QuitGuard() {
  const guard = useQuitGuard()
  if (guard.finishing)
    return (
      <div className="quit-status" role="status">
        Finishing saves…
      </div>
    )
  if (!guard.question) return null
  return (
    <QuitDialog
      {...guard.question}
      onSave={() => void guard.saveAndQuit()}
      onDiscard={() => void guard.discardAndQuit()}
      onCancel={guard.cancel}
    />
  )
}

type QuitDialogProps = {
  work: readonly UnsavedWork[]
  failedSaves: readonly FailedSave[]
  saving: boolean
  error: string | null
  onSave: () => void
  onDiscard: () => void
  onCancel: () => void
}

const TITLE = "Save changes before quitting?"

export function QuitDialog({ work, failedSaves, saving, error, onSave, onDiscard, onCancel }: QuitDialogProps) {
  return (
    <ModalShell label={TITLE} onClose={onCancel} dismissible={!saving} width={420}>
      <ModalBody className="kit-confirm__body">
        <h2 className="kit-confirm__title">{TITLE}</h2>
        <div className="kit-confirm__text">
          {work.map(({ project, files }, index) => (
            <p key={index}>
              Unsaved edits in {project}: {files.join(", ")}
            </p>
          ))}
          {failedSaves.map(({ label, error: reason }, index) => (
            <p key={index}>
              {label} not saved: {reason}
            </p>
          ))}
          {error && (
            <p className="quit-dialog__error" role="alert">
              {error}
            </p>
          )}
        </div>
      </ModalBody>
      <ModalFooter>
        <Button variant="ghost" onClick={onCancel} disabled={saving}>
          Cancel
        </Button>
        <Button variant="danger-outline" onClick={onDiscard} disabled={saving}>
          Discard
        </Button>
        <Button variant="primary" onClick={onSave} disabled={saving} autoFocus>
          {saving ? "Saving…" : "Save all"}
        </Button>
      </ModalFooter>
    </ModalShell>
  )
}
