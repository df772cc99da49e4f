import { useRef, type CSSProperties, type FormEvent, type KeyboardEvent, type ReactNode } from "react"
import { createPortal } from "react-dom"
import { X } from "lucide-react"
import { useFocusTrap } from "./focusTrap"
import { IconButton } from "./Button"

type ModalProps = {
  onClose: () => void
  label: string
  dismissible?: boolean
  className?: string
  style?: CSSProperties
  children?: ReactNode
}

/// A dialog over a dimmed window. Escape and a press on the backdrop close it unless not dismissible.
export function Modal({ onClose, label, dismissible = true, className, style, children }: ModalProps) {
  const dialog = useRef<HTMLDivElement>(null)
  useFocusTrap(dialog)
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Escape" || !dismissible) return
    event.stopPropagation()
    event.preventDefault()
    onClose()
  }
  return createPortal(
    <div
      className="kit-modal__backdrop"
      onKeyDown={onKeyDown}
      onMouseDown={(event) => {
        if (dismissible && event.target === event.currentTarget) onClose()
      }}
    >
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        className={["kit-modal", className].filter(Boolean).join(" ")}
        style={style}
        onMouseDown={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </div>,
    document.body,
  )
}

/// The usual card: border, page surface, large shadow, at most the given width.
export function ModalShell({ width, className, ...modal }: ModalProps & { width?: number }) {
  return (
    <Modal
      {...modal}
      className={["kit-modal--shell", className].filter(Boolean).join(" ")}
      style={{ width, ...modal.style }}
    />
  )
}

export function ModalHeader({
  title,
  onClose,
  closeLabel = "Close",
}: {
  title: ReactNode
  onClose?: () => void
  closeLabel?: string
}) {
  return (
    <header className="kit-modal__header">
      <h2 className="kit-modal__title">{title}</h2>
      {onClose && <IconButton icon={X} label={closeLabel} onClick={onClose} size="sm" />}
    </header>
  )
}

export const ModalBody = ({ children, className }: { children?: ReactNode; className?: string }) => (
  <div className={["kit-modal__body", className].filter(Boolean).join(" ")}>{children}</div>
)

export const ModalFooter = ({ children }: { children?: ReactNode }) => (
  <footer className="kit-modal__footer">{children}</footer>
)

/// A body and footer inside a form, so Enter in a field submits.
export function ModalForm({
  onSubmit,
  children,
  footer,
}: {
  onSubmit: () => void
  children?: ReactNode
  footer?: ReactNode
}) {
  const submit = (event: FormEvent) => {
    event.preventDefault()
    onSubmit()
  }
  return (
    <form className="kit-modal__form" onSubmit={submit}>
      <ModalBody>{children}</ModalBody>
      {footer && <ModalFooter>{footer}</ModalFooter>}
    </form>
  )
}

type ModalDialogProps = {
  title: ReactNode
  label?: string
  onClose: () => void
  closeLabel?: string
  dismissible?: boolean
  width?: number
  footer?: ReactNode
  className?: string
  children?: ReactNode
}

/// A titled dialog with a close button (none when not dismissible), a scrolling body and an optional button row.
export function ModalDialog({
  title,
  label,
  onClose,
  closeLabel,
  dismissible,
  width = 480,
  footer,
  className,
  children,
}: ModalDialogProps) {
  return (
    <ModalShell
      label={label ?? (typeof title === "string" ? title : "Dialog")}
      onClose={onClose}
      dismissible={dismissible}
      width={width}
      className={className}
    >
      <ModalHeader title={title} onClose={dismissible === false ? undefined : onClose} closeLabel={closeLabel} />
      <ModalBody>{children}</ModalBody>
      {footer && <ModalFooter>{footer}</ModalFooter>}
    </ModalShell>
  )
}
