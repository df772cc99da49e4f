// "New review": the submission, its venue and due date, and optionally its PDF, picked in the host's dialog.
import { Paperclip } from "lucide-react"
import { useEffect, useRef, useState } from "react"
import { getLibraryBridge } from "../core/bridge/bridge"
import { Button, ModalForm, ModalHeader, ModalShell } from "../core/kit"
import { messageOf, type Review, type ReviewDraft } from "./reviewRecords"
import { droppedFileName } from "../core/bridge/dropBridge"

type NewReviewDialogProps = {
  onCreate: (draft: ReviewDraft) => Promise<Review | null>
  onClose: () => void
  /** Why the last create failed; shown once this dialog has tried. */
  error: string | null
}

export function NewReviewDialog({ onCreate, onClose, error }: NewReviewDialogProps) {
  const [draft, setDraft] = useState<ReviewDraft>({ title: "", venueName: "", dueDate: "" })
  const [creating, setCreating] = useState(false)
  const [failed, setFailed] = useState(false)
  const [pickerError, setPickerError] = useState<string | null>(null)
  const picker = getLibraryBridge()?.pickPdfs
  const titleField = useRef<HTMLInputElement>(null)
  useEffect(() => titleField.current?.focus(), [])
  const edit = (change: Partial<ReviewDraft>) => setDraft((was) => ({ ...was, ...change }))

  const choosePdf = async () => {
    setPickerError(null)
    try {
      const [path] = (await getLibraryBridge()?.pickPdfs()) ?? []
      if (path) edit({ pdfPath: path })
    } catch (failure) {
      setPickerError(messageOf(failure))
    }
  }
  const submit = async () => {
    if (!draft.title.trim() || creating) return
    setCreating(true)
    setFailed(false)
    const review = await onCreate(draft)
    if (review) return // The board has closed the dialog.
    setFailed(true)
    setCreating(false)
  }

  return (
    <ModalShell label="New review" onClose={onClose} width={460}>
      <ModalHeader title="New review" onClose={onClose} closeLabel="Cancel" />
      <ModalForm
        onSubmit={() => void submit()}
        footer={
          <>
            <Button variant="secondary" disabled={creating} onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" disabled={!draft.title.trim() || creating}>
              {creating ? "Creating..." : "Create"}
            </Button>
          </>
        }
      >
        <label className="new-review__field">
          <span className="new-review__label">Submission</span>
          <input
            ref={titleField}
            className="new-review__input"
            placeholder="Paper title or submission ID"
            value={draft.title}
            onChange={(event) => edit({ title: event.target.value })}
          />
        </label>
        <label className="new-review__field">
          <span className="new-review__label">Venue</span>
          <input
            className="new-review__input"
            placeholder="ICML 2026"
            value={draft.venueName}
            onChange={(event) => edit({ venueName: event.target.value })}
          />
        </label>
        <label className="new-review__field">
          <span className="new-review__label">Due date</span>
          <input
            type="date"
            className="new-review__input"
            value={draft.dueDate}
            onChange={(event) => edit({ dueDate: event.target.value })}
          />
        </label>
        <div className="new-review__field">
          <span className="new-review__label">Manuscript PDF</span>
          <div className="new-review__pdf">
            <Button variant="secondary" size="sm" icon={Paperclip} disabled={!picker} onClick={() => void choosePdf()}>
              Choose PDF
            </Button>
            <span className="new-review__file" title={draft.pdfPath}>
              {draft.pdfPath ? droppedFileName(draft.pdfPath) : "Optional"}
            </span>
          </div>
          {pickerError && <div className="new-review__error">{pickerError}</div>}
        </div>
        {failed && error && (
          <div className="new-review__error" role="alert">
            {error}
          </div>
        )}
      </ModalForm>
    </ModalShell>
  )
}
