import { ChevronDown, ChevronUp, Search, X } from "lucide-react"
import { AnimatedEllipsis, IconButton } from "../core/kit"
import type { PdfDocumentSearch } from "./search/usePdfDocumentSearch"
import { unsearchableText } from "../core/engine/libraryPaper"

/// The toolbar's search field: Enter steps forward, Shift+Enter back, Escape clears.
export function PdfSearchBox({ search, unreadable = false }: { search: PdfDocumentSearch; unreadable?: boolean }) {
  const searching = search.query.trim() !== ""
  const none = search.matchCount === 0
  return (
    <div className="pdf-search">
      <Search size={14} aria-hidden />
      <input
        className="pdf-search__input"
        type="text"
        placeholder="Search"
        aria-label="Search in document"
        value={search.query}
        onChange={(event) => search.setQuery(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault()
            if (event.shiftKey) search.prev()
            else search.next()
          } else if (event.key === "Escape") search.setQuery("")
        }}
      />
      {searching && (
        <>
          <span
            className="pdf-search__count"
            aria-live="polite"
            data-testid="pdf-search-count"
            title={none && unreadable ? (unsearchableText("unreadable") ?? undefined) : undefined}
          >
            {search.busy ? (
              <AnimatedEllipsis />
            ) : !none ? (
              `${search.activeIndex + 1}/${search.matchCount}`
            ) : search.noText ? (
              "no text in this PDF"
            ) : unreadable ? (
              "text unreadable"
            ) : (
              "0/0"
            )}
          </span>
          <IconButton icon={ChevronUp} size="sm" label="Previous match" disabled={none} onClick={search.prev} />
          <IconButton icon={ChevronDown} size="sm" label="Next match" disabled={none} onClick={search.next} />
          <IconButton icon={X} size="sm" label="Clear search" onClick={() => search.setQuery("")} />
        </>
      )}
    </div>
  )
}
