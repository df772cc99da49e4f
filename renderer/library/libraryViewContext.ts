// What the Library tells its assistant about the screen: the selection, and the one selected paper.
import type { LibraryPaper } from "../core/engine/libraryPaper"

export function libraryViewContext(selectedIds: readonly string[], selectedPaper: LibraryPaper | null) {
  return {
    surface: "references" as const,
    references: {
      selectedIds: [...selectedIds],
      selectionCount: selectedIds.length,
      selectedPaper: selectedPaper && {
        id: selectedPaper.id,
        title: selectedPaper.title,
        authors: selectedPaper.authors,
        year: selectedPaper.year,
        venue: selectedPaper.venue,
        citekey: selectedPaper.citekey ?? null,
        hasPdf: selectedPaper.pdf,
      },
    },
  }
}
