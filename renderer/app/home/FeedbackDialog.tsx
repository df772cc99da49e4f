// "Contact Fenk": a message, a reply address and attachments, posted to the feedback service.
import { useEffect, useRef, useState } from "react"
import { CheckCircle2, Paperclip, X } from "lucide-react"
import { Button, ModalDialog } from "../../core/kit"
import { useAfterTypedKeys } from "../../core/shell/typedKeys"
import { useCopyFeedback } from "../../core/shell/useCopyFeedback"
import { feedbackHostSetting } from "../../core/stores/settings"
import {
  addAttachments,
  attachmentsTooLarge,
  FEEDBACK_MESSAGE_LIMIT,
  isValidReplyAddress,
  readAsBase64,
  sendFeedback,
} from "./feedback"

/// Where users can write when the form is not enough; a deployment value like the service's host.
export const FEEDBACK_ADDRESS = "feedback@fenk.example"

export function FeedbackDialog({ onClose }: { onClose: () => void }) {
  const [message, setMessage] = useState("")
  const [email, setEmail] = useState("")
  const [files, setFiles] = useState<File[]>([])
  const [attempted, setAttempted] = useState(false)
  const [sending, setSending] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const [sent, setSent] = useState(false)
  const [notSetUp, setNotSetUp] = useState(false)
  const { copied, copy } = useCopyFeedback()
  const chooser = useRef<HTMLInputElement>(null)

  useEffect(() => {
    if (!sent) return
    const timer = setTimeout(onClose, 3500)
    return () => clearTimeout(timer)
  }, [sent, onClose])

  const send = async () => {
    setAttempted(true)
    setError(null)
    // Without a service there is nowhere to send to: the connection is not at fault, and no address is needed.
    const host = feedbackHostSetting.get().trim()
    setNotSetUp(!host && message.trim() !== "")
    if (!host) return
    if (!message.trim() || !isValidReplyAddress(email)) return
    if (attachmentsTooLarge(files.map((file) => file.size))) {
      setError("Attachments are too large (10 MB total max).")
      return
    }
    setSending(true)
    try {
      const attachments = await Promise.all(
        files.map(async (file) => ({ filename: file.name, content: await readAsBase64(file) })),
      )
      const failure = await sendFeedback(host, {
        message: message.trim(),
        email: email.trim(),
        attachments,
      })
      if (failure) setError(failure)
      else setSent(true)
    } catch (cause) {
      setError(cause instanceof Error ? cause.message : String(cause))
    } finally {
      setSending(false)
    }
  }

  const sendAfterKeys = useAfterTypedKeys(send)

  if (sent)
    return (
      <ModalDialog title="Contact Fenk" onClose={onClose} width={560}>
        <div className="feedback__thanks">
          <CheckCircle2 size={28} className="feedback__thanks-icon" aria-hidden />
          <div className="feedback__thanks-title">Thanks for your feedback!</div>
          <div className="feedback__muted">Thank you for being part of Fenk.</div>
        </div>
      </ModalDialog>
    )

  const messageInvalid = attempted && !message.trim()
  const emailInvalid = attempted && !notSetUp && !isValidReplyAddress(email)
  return (
    <ModalDialog
      title="Contact Fenk"
      onClose={onClose}
      width={560}
      footer={
        <Button size="sm" disabled={sending} {...sendAfterKeys}>
          {sending ? "Sending…" : "Send"}
        </Button>
      }
    >
      <p className="feedback__intro">
        Include any relevant details below, or email us directly at{" "}
        <button
          type="button"
          className="feedback__address"
          title="Click to copy"
          onClick={() => copy("address", FEEDBACK_ADDRESS)}
        >
          {FEEDBACK_ADDRESS}
        </button>
        {copied === "address" ? " Email copied" : "."}
      </p>
      <textarea
        className="kit-input kit-input--box feedback__field feedback__message"
        rows={6}
        autoFocus
        aria-label="Message"
        placeholder="What's on your mind?"
        aria-invalid={messageInvalid}
        value={message}
        onChange={(event) => setMessage(event.target.value.slice(0, FEEDBACK_MESSAGE_LIMIT))}
      />
      <div className="feedback__counter">
        {message.length}/{FEEDBACK_MESSAGE_LIMIT}
      </div>
      <input
        className="kit-input kit-input--box feedback__field"
        type="email"
        aria-label="Your email"
        placeholder="you@university.edu"
        aria-invalid={emailInvalid}
        value={email}
        onChange={(event) => setEmail(event.target.value)}
      />
      {emailInvalid && <div className="feedback__error">Enter a valid email so we can reply.</div>}
      <div className="feedback__attachments">
        <Button variant="ghost" size="sm" icon={Paperclip} onClick={() => chooser.current?.click()}>
          Attach files
        </Button>
        <input
          ref={chooser}
          type="file"
          multiple
          hidden
          data-testid="feedback-files"
          onChange={(event) => {
            const chosen = Array.from(event.target.files ?? [])
            setFiles((was) => addAttachments(was, chosen))
            event.target.value = "" // The same file may be chosen again after its removal.
          }}
        />
        {files.map((file) => (
          <span key={file.name} className="feedback__chip">
            {file.name}
            <button
              type="button"
              aria-label={`Remove ${file.name}`}
              onClick={() => setFiles((was) => was.filter((f) => f !== file))}
            >
              <X size={12} aria-hidden />
            </button>
          </span>
        ))}
      </div>
      {error && (
        <div className="feedback__error" role="alert">
          {error}
        </div>
      )}
      {notSetUp && (
        <div className="feedback__unsent" role="alert">
          Sending feedback is not set up in this build. Copy your message and email it to {FEEDBACK_ADDRESS}.{" "}
          <Button variant="secondary" size="sm" onClick={() => copy("message", message.trim())}>
            Copy message
          </Button>
          {copied === "message" && <span className="feedback__muted"> Message copied</span>}
        </div>
      )}
    </ModalDialog>
  )
}
