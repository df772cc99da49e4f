import { useCallback, useRef, useState, type ReactNode } from "react"
import { Button } from "./Button"
import { ModalBody, ModalFooter, ModalShell } from "./Modal"

export type ConfirmOptions = {
  title: string
  body?: ReactNode
  confirmLabel?: string
  cancelLabel?: string
  danger?: boolean
}

type ConfirmDialogProps = ConfirmOptions & { onConfirm: () => void; onCancel: () => void }

export function ConfirmDialog({
  title,
  body,
  confirmLabel = "Confirm",
  cancelLabel = "Cancel",
  danger,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  return (
    <ModalShell label={title} onClose={onCancel} width={400}>
      <ModalBody className="kit-confirm__body">
        <h2 className="kit-confirm__title">{title}</h2>
        {body && <div className="kit-confirm__text">{body}</div>}
      </ModalBody>
      <ModalFooter>
        <Button variant="ghost" onClick={onCancel}>
          {cancelLabel}
        </Button>
        <Button variant={danger ? "danger" : "primary"} onClick={onConfirm} autoFocus>
          {confirmLabel}
        </Button>
      </ModalFooter>
    </ModalShell>
  )
}

/// One confirmation at a time: asking again while one is open answers the open one "no" and replaces it.
export function useConfirm() {
  const [request, setRequest] = useState<ConfirmOptions | null>(null)
  const settle = useRef<((ok: boolean) => void) | null>(null)

  const finish = useCallback((ok: boolean) => {
    settle.current?.(ok)
    settle.current = null
    setRequest(null)
  }, [])

  const confirm = useCallback((options: ConfirmOptions) => {
    settle.current?.(false)
    setRequest(options)
    return new Promise<boolean>((resolve) => {
      settle.current = resolve
    })
  }, [])

  const confirmDialog = request ? (
    <ConfirmDialog {...request} onConfirm={() => finish(true)} onCancel={() => finish(false)} />
  ) : null
  return { confirm, confirmDialog }
}
