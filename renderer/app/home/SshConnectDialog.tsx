// "Connect via SSH": a host and a remote folder; the caller connects and may fail with the text to show.
import { useState } from "react"
import { Loader2 } from "lucide-react"
import { Button, ModalForm, ModalHeader, ModalShell } from "../../core/kit"
import { useAfterTypedKeys } from "../../core/shell/typedKeys"

export type SshConnectRequest = { sshTarget: string; remotePath: string }

type SshConnectDialogProps = { onClose: () => void; onConnect: (request: SshConnectRequest) => Promise<unknown> }

export function SshConnectDialog({ onClose, onConnect }: SshConnectDialogProps) {
  const [host, setHost] = useState("")
  const [folder, setFolder] = useState("")
  const [connecting, setConnecting] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const ready = host.trim() !== "" && folder.trim() !== "" && !connecting

  const connect = async () => {
    if (!ready) return
    setConnecting(true)
    setError(null)
    try {
      await onConnect({ sshTarget: host.trim(), remotePath: folder.trim() })
      onClose()
    } catch (failure) {
      setConnecting(false)
      setError(failure instanceof Error ? failure.message : "Connection failed")
    }
  }
  const connectAfterKeys = useAfterTypedKeys(connect)

  return (
    <ModalShell label="Connect via SSH" onClose={onClose} dismissible={!connecting} width={460}>
      <ModalHeader title="Connect via SSH" onClose={connecting ? undefined : onClose} closeLabel="Cancel" />
      <ModalForm
        onSubmit={connectAfterKeys.onClick}
        footer={
          <>
            <Button variant="secondary" disabled={connecting} onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" disabled={!ready} onMouseDown={connectAfterKeys.onMouseDown}>
              {connecting ? (
                <>
                  <Loader2 size={14} className="settings__spin" aria-hidden /> Connecting...
                </>
              ) : (
                "Connect"
              )}
            </Button>
          </>
        }
      >
        <label className="kit-field">
          <span className="kit-field__label">SSH host</span>
          <input
            className="kit-input"
            autoFocus
            spellCheck={false}
            placeholder="user@host  (or an ~/.ssh/config alias)"
            value={host}
            onChange={(event) => setHost(event.target.value)}
          />
        </label>
        <label className="kit-field">
          <span className="kit-field__label">Remote project folder</span>
          <input
            className="kit-input"
            spellCheck={false}
            placeholder="/home/you/papers/my-manuscript"
            value={folder}
            onChange={(event) => setFolder(event.target.value)}
          />
        </label>
        <p className="ssh-connect__note">
          Uses your SSH key auth. The engine runs on the remote host; files never leave it except over this tunnel.
        </p>
        {error && (
          <div className="ssh-connect__error" role="alert">
            {error}
          </div>
        )}
      </ModalForm>
    </ModalShell>
  )
}
