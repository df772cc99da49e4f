// The bottom of the panel: attachments, the retry and continue banners, the text field, and the row with
// Attach files, the model menu and Stop or Send.
import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react"
import { ArrowUp, Paperclip, Square, X } from "lucide-react"
import { keepTypingFocus, useAfterTypedKeys } from "../../core/shell/typedKeys"
import { pathBaseName } from "../manuscriptPaths"
import type { useChatComposer } from "./useChatComposer"

const MAX_FIELD_HEIGHT = 132

/// The field as tall as its text, up to the limit. A field laid out while hidden measures nothing: it keeps its
/// one-row height then, rather than shrinking to its padding.
function fitField(element: HTMLTextAreaElement) {
  element.style.height = "auto"
  if (element.scrollHeight === 0) {
    element.style.height = ""
    return
  }
  element.style.height = `${Math.min(element.scrollHeight, MAX_FIELD_HEIGHT)}px`
}

type ComposerProps = {
  composer: ReturnType<typeof useChatComposer>
  streaming: boolean
  failed: boolean
  cancelled: boolean
  /// The last answer was cut off, and no send of this renderer failed since: a conversation restored that way.
  interrupted: boolean
  ready: boolean
  warning: string | null
  modelMenu: ReactNode
  onStop: () => void
  onRetry: () => void
  onContinue: () => void
}

export function Composer({
  composer,
  streaming,
  failed,
  cancelled,
  interrupted,
  ready,
  warning,
  modelMenu,
  ...actions
}: ComposerProps) {
  const field = useRef<HTMLTextAreaElement>(null)
  const send = useAfterTypedKeys(composer.submit)
  useLayoutEffect(() => {
    if (field.current) fitField(field.current)
  }, [composer.text])
  // Shown after being hidden, or narrowed: its text wraps anew.
  useEffect(() => {
    const element = field.current
    if (!element || typeof ResizeObserver === "undefined") return
    let width = element.clientWidth
    const observer = new ResizeObserver(() => {
      if (element.clientWidth === width) return
      width = element.clientWidth
      fitField(element)
    })
    observer.observe(element)
    return () => observer.disconnect()
  }, [])

  return (
    <div className="assistant-composer">
      {!streaming && failed && (
        <div className="assistant-banner" role="alert">
          <span>Couldn’t get a response.</span>
          <button type="button" onMouseDown={keepTypingFocus} onClick={actions.onRetry}>
            Retry
          </button>
        </div>
      )}
      {!streaming && !failed && (cancelled || interrupted) && (
        <div className="assistant-banner">
          <span>{cancelled ? "Response stopped." : "Response interrupted."}</span>
          <button type="button" onMouseDown={keepTypingFocus} onClick={actions.onContinue}>
            Continue
          </button>
        </div>
      )}
      <div className="assistant-composer__box">
        {composer.attachments.length > 0 && (
          <div className="assistant-composer__chips">
            {composer.attachments.map((path) => {
              const name = pathBaseName(path)
              return (
                <span key={path} className="assistant-chip" title={path}>
                  {name}
                  <button type="button" aria-label={`Remove ${name}`} onClick={() => composer.removeAttachment(path)}>
                    <X size={11} aria-hidden />
                  </button>
                </span>
              )
            })}
          </div>
        )}
        <textarea
          ref={field}
          className="assistant-composer__field"
          rows={1}
          aria-label="Message"
          value={composer.text}
          disabled={!ready}
          placeholder={ready ? "Ask anything…" : "Sign in to your AI provider to start chatting…"}
          onChange={(event) => composer.setText(event.target.value)}
          onKeyDown={composer.onKeyDown}
        />
        <div className="assistant-composer__row">
          <button
            type="button"
            className="assistant-composer__attach"
            aria-label="Attach files"
            title="Attach files"
            disabled={streaming}
            onClick={() => void composer.attach()}
          >
            <Paperclip size={14} aria-hidden />
          </button>
          <span className="assistant-composer__spacer" />
          {modelMenu}
          {streaming ? (
            <button
              type="button"
              className="assistant-composer__stop"
              aria-label="Stop"
              onMouseDown={keepTypingFocus}
              onClick={actions.onStop}
            >
              <Square size={12} aria-hidden />
            </button>
          ) : (
            <button
              type="button"
              className="assistant-composer__send"
              aria-label="Send"
              disabled={!composer.canSend}
              {...send}
            >
              <ArrowUp size={14} aria-hidden />
            </button>
          )}
        </div>
      </div>
      {warning && <div className="assistant-composer__warning">{warning}</div>}
    </div>
  )
}
