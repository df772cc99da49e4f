import { RotateCcw } from "lucide-react"
import { Button, ModalBody, ModalFooter, ModalHeader, ModalShell } from "../../core/kit"

type RestoreVersionDialogProps = {
  versionName: string
  busy: boolean
  error: string | null
  onCancel: () => void
  onRestore: () => void
}

/// Asks before the project is put back to a saved version; stays open, with its error, until it succeeds.
export function RestoreVersionDialog({ versionName, busy, error, onCancel, onRestore }: RestoreVersionDialogProps) {
  return (
    <ModalShell
      label="Restore version"
      onClose={onCancel}
      dismissible={!busy}
      width={360}
      style={{ maxWidth: "100vw" }}
    >
      <ModalHeader
        title={
          <span className="restore-dialog__title">
            <RotateCcw size={14} aria-hidden />
            Restore version
          </span>
        }
        onClose={busy ? undefined : onCancel}
        closeLabel="Cancel restore"
      />
      <ModalBody>
        <p>
          Restore <strong>{versionName}</strong>? Your current work will be saved first so you can come back to it.
        </p>
        <p className="restore-dialog__note">
          Files added after this version may be closed if they no longer exist in the restored project.
        </p>
        {error && <p className="restore-dialog__error">{error}</p>}
      </ModalBody>
      <ModalFooter>
        <Button variant="ghost" disabled={busy} onClick={onCancel}>
          Cancel
        </Button>
        <Button icon={RotateCcw} disabled={busy} onClick={onRestore}>
          {busy ? "Restoring..." : "Restore"}
        </Button>
      </ModalFooter>
    </ModalShell>
  )
}
