import { useEffect, useRef, useState } from "react"
import { Trash2 } from "lucide-react"
import { useConfirm } from "../../core/kit"
import { afterTypedKeys, holdTypedKeys } from "../../core/shell/typedKeys"
import { HIGHLIGHT_COLOR, type PaperAnnotation } from "./annotationStore"
import { createNoteSave } from "./noteSave"
import type { PaperAnnotations } from "./usePaperAnnotations"

type ReaderNotesTabProps = {
  annotations: PaperAnnotations
  editingId: string | null
  onEditingChange(id: string | null): void
  onJump(pageNo: number): void
}

/// Every highlight of the paper with its note; notes are edited in place and entries deleted after a confirmation.
export function ReaderNotesTab({ annotations, editingId, onEditingChange, onJump }: ReaderNotesTabProps) {
  const { confirm, confirmDialog } = useConfirm()
  const { annotations: list, loading, error } = annotations

  const remove = async (id: string) => {
    const ok = await confirm({
      title: "Delete this annotation?",
      body: "The highlight/note will be removed. This can’t be undone.",
      confirmLabel: "Delete",
      danger: true,
    })
    if (ok) await annotations.remove(id)
  }

  return (
    <div className="reader-notes">
      {error && (
        <p className="reader-notes__error" role="alert">
          {error}
        </p>
      )}
      {!loading && list.length === 0 && (
        <p className="reader-notes__empty">Select text in the PDF, then choose Highlight or Note.</p>
      )}
      {list.map((annotation) => (
        <NoteCard
          key={annotation.annotation_id}
          annotation={annotation}
          editing={editingId === annotation.annotation_id}
          onEdit={() => onEditingChange(annotation.annotation_id)}
          onSave={(text) => annotations.update(annotation.annotation_id, { note_text: text })}
          onDone={() => onEditingChange(null)}
          onJump={() => onJump(annotation.page_no)}
          onDelete={() => void remove(annotation.annotation_id)}
        />
      ))}
      {confirmDialog}
    </div>
  )
}

type NoteCardProps = {
  annotation: PaperAnnotation
  editing: boolean
  onEdit(): void
  onSave(text: string): Promise<unknown>
  onDone(): void
  onJump(): void
  onDelete(): void
}

function NoteCard({ annotation, editing, onEdit, onSave, onDone, onJump, onDelete }: NoteCardProps) {
  return (
    <article className="reader-note" aria-label={`Annotation on page ${annotation.page_no}`}>
      <header className="reader-note__head">
        <span className="reader-note__swatch" style={{ background: annotation.color || HIGHLIGHT_COLOR }} aria-hidden />
        <button type="button" className="reader-note__page" onClick={onJump}>
          p.{annotation.page_no}
        </button>
        <button type="button" className="reader-note__delete" aria-label="Delete annotation" onClick={onDelete}>
          <Trash2 size={13} aria-hidden />
        </button>
      </header>
      <button type="button" className="reader-note__quote" onClick={onJump}>
        {/* WebKit does not clamp the lines of a button itself. */}
        <span className="reader-note__quote-text">{annotation.quoted_text}</span>
      </button>
      {editing ? (
        <NoteEditor
          initial={annotation.note_text}
          label={`Note on page ${annotation.page_no}`}
          onSave={onSave}
          onDone={onDone}
        />
      ) : annotation.note_text ? (
        <button type="button" className="reader-note__text" onClick={onEdit}>
          {annotation.note_text}
        </button>
      ) : (
        <button type="button" className="reader-note__add" onClick={onEdit}>
          + Add note
        </button>
      )}
    </article>
  )
}

type NoteEditorProps = { initial: string; label: string; onSave(text: string): Promise<unknown>; onDone(): void }

/// A note saved when the field is left, and before quitting or erasing; closing the reader while it is being typed
/// saves it too.
function NoteEditor({ initial, label, onSave, onDone }: NoteEditorProps) {
  const [text, setText] = useState(initial)
  const typed = useRef(initial)
  const latestSave = useRef(onSave)
  latestSave.current = onSave
  const [note] = useState(() => createNoteSave(initial, label, () => latestSave.current))
  useEffect(() => () => note.close(), [note])
  const change = (next: string) => {
    typed.current = next
    setText(next)
    note.type(next)
  }

  // A click elsewhere goes ahead of keys still on their way: once they are in, those that reached no field, or the
  // one the click focused, go at the caret of the note as it was left, and the note is saved.
  const leave = (field: HTMLTextAreaElement, pressed: EventTarget | null) => {
    const start = field.selectionStart ?? field.value.length
    const end = field.selectionEnd ?? start
    const put = (held: string) => change(typed.current.slice(0, start) + held + typed.current.slice(end))
    void holdTypedKeys(afterTypedKeys(), put, pressed).then(() => {
      note.close()
      onDone()
    })
  }

  return (
    <textarea
      className="reader-note__editor"
      rows={2}
      autoFocus
      // WebKit puts a focused field's caret at its start: what is typed goes on from the note's end.
      onFocus={(event) => event.currentTarget.setSelectionRange(text.length, text.length)}
      value={text}
      placeholder="Add a note…"
      aria-label="Note"
      onChange={(event) => change(event.target.value)}
      onBlur={(event) => leave(event.currentTarget, event.relatedTarget)}
    />
  )
}
