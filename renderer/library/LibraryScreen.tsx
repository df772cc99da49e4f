import { LibraryBig } from "lucide-react"
import { EmptyState } from "../core/kit"
import type { OpenDoc } from "../core/shell/sessionTabs"

type LibraryScreenProps = { active: boolean; empty?: boolean; onOpenInWorkspace: (doc: OpenDoc) => void }

/// The Library section. Until its table lands it says what it will hold.
export function LibraryScreen(_: LibraryScreenProps) {
  return (
    <EmptyState
      variant="fill"
      icon={LibraryBig}
      title="Library"
      body="Your reference papers will be listed here, with their PDFs, collections, tags and citations, and imports from BibTeX, RIS, DOIs and PDFs."
    />
  )
}
