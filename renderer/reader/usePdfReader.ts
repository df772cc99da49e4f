// A reader tab's state over its target: the viewer's source, the first page to show, the evidence highlight.
import { useEffect, useMemo, useState } from "react"
import type { PdfRect } from "./pdf/pageText"
import type { PdfSource } from "./pdf/pdfViewerModel"
import { usePdfViewer } from "./pdf/usePdfViewer"
import type { ReaderTarget } from "./readerTarget"
import { usePdfDocumentSearch } from "./search/usePdfDocumentSearch"
import { THUMB_RAIL_DEFAULT_PX } from "./thumbnailRail"

export type ReaderHighlight = { page: number; rects: PdfRect[]; snippet?: string }

/// None without rectangles and without a snippet.
export function readerHighlight(target: ReaderTarget): ReaderHighlight | null {
  const rects = (target.rects ?? []) as PdfRect[]
  if (rects.length === 0 && !target.snippet) return null
  return { page: target.page ?? 1, rects, snippet: target.snippet }
}

export function usePdfReader(target: ReaderTarget) {
  const title = target.title ?? ""
  const source = useMemo<PdfSource>(
    () => ({ kind: "file", path: target.filePath, paperId: target.paperId ?? null, title }),
    [target.filePath, target.paperId, title],
  )
  const viewer = usePdfViewer(source)
  const search = usePdfDocumentSearch(viewer.pages)
  const [thumbnailsOpen, setThumbnailsOpen] = useState(false)
  const [railWidth, setRailWidth] = useState(THUMB_RAIL_DEFAULT_PX)

  const { ready, scrollToPage } = viewer
  useEffect(() => {
    if (ready) scrollToPage(target.page ?? 1)
  }, [ready, target, scrollToPage])

  return {
    title,
    viewer,
    search,
    highlight: readerHighlight(target),
    thumbnails: {
      open: thumbnailsOpen,
      toggle: () => setThumbnailsOpen((was) => !was),
      width: railWidth,
      setWidth: setRailWidth,
    },
  }
}
