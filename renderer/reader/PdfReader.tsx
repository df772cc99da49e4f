import { FileText } from "lucide-react"
import { EmptyState } from "../core/kit"
import type { ReaderTarget } from "./readerTarget"

/// A reader tab's content. Until the PDF viewer lands it names the file it will show.
export function PdfReader({ target }: { target: ReaderTarget }) {
  return (
    <EmptyState
      variant="fill"
      icon={FileText}
      title={target.title || "Reader"}
      body={`The PDF reader will show ${target.filePath} here, with thumbnails, search, highlights and notes.`}
    />
  )
}
