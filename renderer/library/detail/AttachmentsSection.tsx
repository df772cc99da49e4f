import { FileText, Loader2, Plus } from "lucide-react"
import { Button } from "../../core/kit"
import { openReader } from "../../core/shell/readerTarget"
import type { EngineFile } from "../usePaperDetail"
import { DetailSection } from "./DetailSection"
import { droppedFileName } from "../../core/bridge/dropBridge"
import { unsearchableText } from "../../core/engine/libraryPaper"

type AttachmentsSectionProps = {
  paperId: string
  title: string
  files: readonly EngineFile[]
  /** What indexing found of the PDF's text: "none", "unreadable", or nothing when search can use it. */
  textStatus: string | undefined
  attaching: boolean
  attachError: string | null
  onAttach: () => void
  onRetryIndexing: (path: string) => void
}

export function AttachmentsSection(props: AttachmentsSectionProps) {
  const { files, attaching } = props
  const failed = files.find((file) => file.index_status === "failed")
  const unsearchable = unsearchableText(props.textStatus)
  const action = (
    <button
      type="button"
      className="paper-detail__section-action"
      aria-label="Attach a PDF"
      title="Attach a PDF and index it for search and grounded answers"
      disabled={attaching}
      onClick={props.onAttach}
    >
      {attaching ? (
        <Loader2 size={13} className="paper-detail__spin" aria-hidden />
      ) : (
        <Plus size={13} strokeWidth={1.8} aria-hidden />
      )}
    </button>
  )
  return (
    <>
      {props.attachError !== null && (
        <div className="paper-detail__status paper-detail__status--error">Attach PDF failed: {props.attachError}</div>
      )}
      <DetailSection title="Attachments" count={files.length} action={action}>
        {files.length === 0 && (
          <div className="paper-detail__hint">{attaching ? "Attaching…" : "No file attached yet."}</div>
        )}
        {files.map((file) => (
          <div key={file.file_id || file.path} className="paper-detail__file">
            <button
              type="button"
              className="paper-detail__file-name"
              title={file.path}
              onClick={() => openReader({ filePath: file.path, title: props.title, paperId: props.paperId })}
            >
              <FileText size={13} strokeWidth={1.8} aria-hidden /> {droppedFileName(file.path)}
            </button>
            {attaching ? (
              <span className="paper-detail__hint">Indexing…</span>
            ) : (
              file.index_status === "failed" && <span className="paper-detail__status--error">Indexing failed</span>
            )}
          </div>
        ))}
        {!attaching && !failed && unsearchable && files[0] && (
          <div className="paper-detail__status paper-detail__status--warning">{unsearchable}</div>
        )}
        {failed && (
          <Button variant="secondary" size="sm" onClick={() => props.onRetryIndexing(failed.path)}>
            Retry indexing
          </Button>
        )}
      </DetailSection>
    </>
  )
}
