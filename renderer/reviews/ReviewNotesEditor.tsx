// Review notes that save themselves: 600 ms after the last keystroke, on leaving the field (and again with the keys
// typed before the click that left it), and on unmount.
// Text counts as saved only once its save has resolved; a failed save keeps it unsaved and says why. Until then the
// text is held among the pending saves, which quitting and erasing finish first.
import { useEffect, useRef, useState } from "react"
import { pendingSaves } from "../core/shell/pendingSaves"
import { afterTypedKeys, holdTypedKeys } from "../core/shell/typedKeys"

export const NOTES_SAVE_DELAY_MS = 600

type ReviewNotesEditorProps = {
  value: string
  /** Called with the whole text; a rejection leaves the text unsaved. */
  onSave: (text: string) => Promise<unknown> | void
  /** Why the notes this editor starts from were not saved, when they were not. */
  initialError?: string | null
  /** What the notes are called where a save that failed on quitting is named. */
  label?: string
}

type SaveState = { kind: "saved" } | { kind: "unsaved" } | { kind: "saving" } | { kind: "failed"; error: string }

export function ReviewNotesEditor({ value, onSave, initialError, label = "Review notes" }: ReviewNotesEditorProps) {
  const [text, setText] = useState(value)
  const [state, setState] = useState<SaveState>(
    initialError ? { kind: "failed", error: initialError } : { kind: "saved" },
  )
  // Revisions of the text: the one typed last, the one last sent, and the one the engine has.
  const edits = useRef({ text: value, typed: initialError ? 1 : 0, sent: 0, saved: 0 })
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined)
  const save = useRef(onSave)
  save.current = onSave
  const live = useRef(true)
  const sending = useRef<Promise<unknown>>(Promise.resolve())
  const name = useRef(label)
  name.current = label
  const hold = () => pendingSaves.hold(edits.current, { label: name.current, flush: () => flushRef.current() })

  const stopTimer = () => {
    clearTimeout(timer.current)
    timer.current = undefined
  }

  /// Settles once the text typed last is saved, or rejects with why it was not.
  const flush = (): Promise<unknown> => {
    stopTimer()
    const edit = edits.current
    if (edit.typed === edit.saved) return Promise.resolve()
    if (edit.typed === edit.sent) return sending.current
    const revision = (edit.sent = edit.typed)
    if (live.current) setState({ kind: "saving" })
    let saving: Promise<unknown>
    try {
      saving = Promise.resolve(save.current(edit.text))
    } catch (failure) {
      saving = Promise.reject(failure)
    }
    sending.current = saving.then(
      () => {
        edit.saved = Math.max(edit.saved, revision)
        if (edit.saved >= edit.typed) pendingSaves.release(edit)
        if (live.current && edit.typed === revision) setState({ kind: "saved" })
      },
      (failure: unknown) => {
        if (edit.sent === revision) edit.sent = edit.saved // Let the next flush send it again.
        if (live.current && edit.typed === revision)
          setState({ kind: "failed", error: failure instanceof Error ? failure.message : String(failure) })
        throw failure
      },
    )
    return sending.current
  }
  const flushRef = useRef(flush)
  flushRef.current = flush
  const flushQuietly = () => void flushRef.current().catch(() => {}) // The status line says what failed.

  const edit = (next: string) => {
    if (live.current) {
      setText(next)
      setState({ kind: "unsaved" })
    }
    edits.current.text = next
    edits.current.typed++
    hold()
    stopTimer()
    timer.current = setTimeout(flushQuietly, NOTES_SAVE_DELAY_MS)
  }

  // Saved at once; but a click elsewhere goes ahead of keys still on their way: once they are in, those that
  // reached no field, or the one the click focused, go at the caret of the notes as they were left, saved too.
  const leave = (field: HTMLTextAreaElement, pressed: EventTarget | null) => {
    flushQuietly()
    const start = field.selectionStart ?? field.value.length
    const end = field.selectionEnd ?? start
    let held = ""
    void holdTypedKeys(afterTypedKeys(), (keys) => (held += keys), pressed).then(() => {
      if (held === "") return
      const text = edits.current.text
      edit(text.slice(0, start) + held + text.slice(end))
      flushQuietly()
    })
  }

  useEffect(() => {
    live.current = true
    if (edits.current.typed > edits.current.saved) hold()
    return () => {
      live.current = false
      flushQuietly()
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [])

  return (
    <div className="review-notes">
      <textarea
        className="kit-input kit-input--box review-notes__field"
        rows={8}
        spellCheck
        placeholder="Write your review notes…"
        aria-label="Review notes"
        value={text}
        onChange={(event) => edit(event.target.value)}
        onBlur={(event) => leave(event.currentTarget, event.relatedTarget)}
      />
      <NotesSaveStatus state={state} onRetry={flushQuietly} />
    </div>
  )
}

function NotesSaveStatus({ state, onRetry }: { state: SaveState; onRetry: () => void }) {
  switch (state.kind) {
    case "saved":
      return null
    case "unsaved":
      return <div className="review-notes__status">Unsaved changes</div>
    case "saving":
      return <div className="review-notes__status">Saving…</div>
    case "failed":
      return (
        <div className="review-notes__status review-notes__status--error" role="alert">
          Notes not saved: {state.error}{" "}
          <button type="button" className="review-notes__retry" onClick={onRetry}>
            Try again
          </button>
        </div>
      )
    default: {
      const never: never = state
      return never
    }
  }
}
