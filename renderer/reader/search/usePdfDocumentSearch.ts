import { useCallback, useEffect, useMemo, useRef, useState } from "react"
import type { PDFPageProxy } from "pdfjs-dist"
import type { PdfRect } from "../pdf/pageText"
import {
  findTextMatches,
  groupMatchesByPage,
  PDF_SEARCH_DEBOUNCE_MS,
  stepMatchIndex,
  type PdfSearchMatch,
} from "./documentSearch"

export type PdfDocumentSearch = {
  query: string
  setQuery(query: string): void
  busy: boolean
  /** The last search found no text on any page: a scan without a text layer. */
  noText: boolean
  matchCount: number
  activeIndex: number
  next(): void
  prev(): void
  matchesByPage: Map<number, PdfRect[]>
  activeMatch: PdfSearchMatch | null
}

/// Search 220 ms after the last change, page by page; only the newest query's results are published, and
/// until then the previous marks stay.
export function usePdfDocumentSearch(pages: readonly PDFPageProxy[]): PdfDocumentSearch {
  const [query, setQuery] = useState("")
  const [matches, setMatches] = useState<PdfSearchMatch[]>([])
  const [activeIndex, setActiveIndex] = useState(-1)
  const [busy, setBusy] = useState(false)
  const [noText, setNoText] = useState(false)
  const generation = useRef(0)

  useEffect(() => {
    const current = ++generation.current
    const wanted = query.trim()
    if (wanted === "") {
      setMatches([])
      setActiveIndex(-1)
      setNoText(false)
      setBusy(false)
      return
    }
    setBusy(true)
    const timer = setTimeout(async () => {
      const found: PdfSearchMatch[] = []
      let anyText = false
      for (const [i, page] of pages.entries()) {
        const { matches, hasText } = await findTextMatches(page, wanted)
        for (const rects of matches) found.push({ page: i + 1, rects })
        anyText ||= hasText
        if (generation.current !== current) return
      }
      setMatches(found)
      setActiveIndex(found.length > 0 ? 0 : -1)
      setNoText(!anyText)
      setBusy(false)
    }, PDF_SEARCH_DEBOUNCE_MS)
    return () => clearTimeout(timer)
  }, [query, pages])

  const count = matches.length
  const next = useCallback(() => setActiveIndex((was) => stepMatchIndex(was, 1, count)), [count])
  const prev = useCallback(() => setActiveIndex((was) => stepMatchIndex(was, -1, count)), [count])
  const matchesByPage = useMemo(() => groupMatchesByPage(matches), [matches])

  return {
    query,
    setQuery,
    busy,
    noText,
    matchCount: count,
    activeIndex,
    next,
    prev,
    matchesByPage,
    activeMatch: matches[activeIndex] ?? null,
  }
}
