import type { CommonCitation } from "../common/citationDisplay"

export type CitationNetworkProps = {
  citations: readonly CommonCitation[]
  savedKeys: ReadonlySet<string>
  onSaveCited: (citation: CommonCitation) => void
  onOpenPaper: (paperId: string) => void
}

// Stands in until the network view lands.
export const CitationNetwork = (_props: CitationNetworkProps) => null
