// "New review": the submission, its venue and due date, and optionally its PDF, picked in the host's dialog.
import { Paperclip } from "lucide-react"
import { useEffect, useId, useRef, useState } from "react"
import { getLibraryBridge } from "../core/bridge/bridge"
import { Button, ModalForm, ModalHeader, ModalShell } from "../core/kit"
import { dueDateProblem, messageOf, type Review, type ReviewDraft } from "./reviewRecords"
import { droppedFileName } from "../core/bridge/dropBridge"
import { useAfterTypedKeys } from "../core/shell/typedKeys"
import { unsavedWork } from "../core/shell/unsavedWork"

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
  const [dueProblem, setDueProblem] = useState<string | null>(null)
  const picker = getLibraryBridge()?.pickPdfs
  const titleField = useRef<HTMLInputElement>(null)
  const dueField = useRef<HTMLInputElement>(null)
  const ids = useId()
  useEffect(() => titleField.current?.focus(), [])
  const edit = (change: Partial<ReviewDraft>) => setDraft((was) => ({ ...was, ...change }))

  const choosePdf = async () => {
    setPickerError(null)
    try {
      const [path] = (await getLibraryBridge()?.pickPdfs("review")) ?? []
      if (path) edit({ pdfPath: path })
    } catch (failure) {
      setPickerError(messageOf(failure))
    }
  }
  const submit = async () => {
    if (!draft.title.trim() || creating) return
    const problem = dueDateProblem(draft.dueDate)
    if (problem) {
      setDueProblem(problem)
      dueField.current?.focus()
      return
    }
    setCreating(true)
    setFailed(false)
    const review = await onCreate({ ...draft, dueDate: draft.dueDate.trim() })
    if (review) return // The board has closed the dialog.
    setFailed(true)
    setCreating(false)
  }

  const createAfterKeys = useAfterTypedKeys(submit)

  // What is filled in here is unsaved work: quitting asks about it as about unsaved edits, and "Save all" creates
  // the review.
  const owner = useRef({})
  const saveRef = useRef<() => Promise<void>>(async () => {})
  saveRef.current = async () => {
    if (!draft.title.trim()) throw new Error("New review: the submission is empty")
    const problem = dueDateProblem(draft.dueDate)
    if (problem) throw new Error(`New review: ${problem}`)
    if (!(await onCreate({ ...draft, dueDate: draft.dueDate.trim() }))) throw new Error("New review not created")
  }
  const filled = [draft.title, draft.venueName, draft.dueDate, draft.pdfPath ?? ""].some((text) => text.trim() !== "")
  const title = draft.title.trim()
  useEffect(() => {
    unsavedWork.publish(
      owner.current,
      filled
        ? {
            project: "Reviews",
            root: null,
            files: [title ? `New review “${title}”` : "New review"],
            saveAll: () => saveRef.current(),
          }
        : null,
    )
  }, [filled, title])
  useEffect(() => () => unsavedWork.publish(owner.current, null), [])

  return (
    <ModalShell label="New review" onClose={onClose} width={460}>
      <ModalHeader title="New review" onClose={onClose} closeLabel="Cancel" />
      <ModalForm
        onSubmit={createAfterKeys.onClick}
        footer={
          <>
            <Button variant="secondary" disabled={creating} onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" disabled={!draft.title.trim() || creating} onMouseDown={createAfterKeys.onMouseDown}>
              {creating ? "Creating..." : "Create"}
            </Button>
          </>
        }
      >
        <label className="kit-field">
          <span className="kit-field__label">Submission</span>
          <input
            ref={titleField}
            className="kit-input"
            placeholder="Paper title or submission ID"
            value={draft.title}
            onChange={(event) => edit({ title: event.target.value })}
          />
        </label>
        <label className="kit-field">
          <span className="kit-field__label">Venue</span>
          <input
            className="kit-input"
            placeholder="ICML 2026"
            value={draft.venueName}
            onChange={(event) => edit({ venueName: event.target.value })}
          />
        </label>
        {/* Typed, not a date input: this web view's date input takes no digits in its day and year. */}
        <div className="kit-field">
          <label className="kit-field__label" htmlFor={`${ids}-due`}>
            Due date
          </label>
          <input
            ref={dueField}
            id={`${ids}-due`}
            className="kit-input"
            placeholder="YYYY-MM-DD"
            spellCheck={false}
            autoComplete="off"
            value={draft.dueDate}
            aria-invalid={dueProblem !== null}
            aria-describedby={dueProblem ? `${ids}-problem` : undefined}
            onChange={(event) => {
              edit({ dueDate: event.target.value })
              setDueProblem(null)
            }}
          />
          {dueProblem && (
            <span id={`${ids}-problem`} className="new-review__error">
              {dueProblem}
            </span>
          )}
        </div>
        <div className="kit-field">
          <span className="kit-field__label">Manuscript PDF</span>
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
