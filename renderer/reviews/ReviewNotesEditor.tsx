// Review notes that save themselves: 600 ms after the last keystroke, on leaving the field, and on unmount.
// Text counts as saved only once its save has resolved; a failed save keeps it unsaved and says why.
import { useEffect, useRef, useState } from "react"

export const NOTES_SAVE_DELAY_MS = 600

type ReviewNotesEditorProps = {
  value: string
  /** Called with the whole text; a rejection leaves the text unsaved. */
  onSave: (text: string) => Promise<unknown> | void
  /** Why the notes this editor starts from were not saved, when they were not. */
  initialError?: string | null
}

type SaveState = { kind: "saved" } | { kind: "unsaved" } | { kind: "saving" } | { kind: "failed"; error: string }

export function ReviewNotesEditor({ value, onSave, initialError }: ReviewNotesEditorProps) {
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

  const stopTimer = () => {
    clearTimeout(timer.current)
    timer.current = undefined
  }

  const flush = () => {
    stopTimer()
    const edit = edits.current
    if (edit.typed === edit.saved || edit.typed === edit.sent) return
    const revision = (edit.sent = edit.typed)
    if (live.current) setState({ kind: "saving" })
    let sending: Promise<unknown>
    try {
      sending = Promise.resolve(save.current(edit.text))
    } catch (failure) {
      sending = Promise.reject(failure)
    }
    sending.then(
      () => {
        edit.saved = Math.max(edit.saved, revision)
        if (live.current && edit.typed === revision) setState({ kind: "saved" })
      },
      (failure: unknown) => {
        if (edit.sent === revision) edit.sent = edit.saved // Let the next flush send it again.
        if (live.current && edit.typed === revision)
          setState({ kind: "failed", error: failure instanceof Error ? failure.message : String(failure) })
      },
    )
  }
  const flushRef = useRef(flush)
  flushRef.current = flush

  useEffect(() => {
    live.current = true
    return () => {
      live.current = false
      flushRef.current()
    }
  }, [])

  return (
    <div className="review-notes">
      <textarea
        className="review-notes__field"
        rows={8}
        spellCheck
        placeholder="Write your review notes…"
        aria-label="Review notes"
        value={text}
        onChange={(event) => {
          const next = event.target.value
          setText(next)
          edits.current.text = next
          edits.current.typed++
          setState({ kind: "unsaved" })
          stopTimer()
          timer.current = setTimeout(() => flushRef.current(), NOTES_SAVE_DELAY_MS)
        }}
        onBlur={() => flushRef.current()}
      />
      <NotesSaveStatus state={state} onRetry={() => flushRef.current()} />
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
