// A reader tab's state over its target: the viewer's source, the first page to show, the evidence highlight.
import { useCallback, useEffect, useMemo, useState, type MouseEvent } from "react"
import { getProjectBridge } from "../core/bridge/bridge"
import { openSourceLine } from "../workspace/sourceReveal"
import { pdfPointAtEvent } from "./pdf/pdfPointAtEvent"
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

  // SyncTeX reverse search: the word under a double click leads to its source line in the workspace.
  const origin = target.source
  const scale = viewer.scale
  const openSourceAt = useCallback(
    async (event: MouseEvent) => {
      const bridge = getProjectBridge()
      const point = pdfPointAtEvent(event, scale)
      if (!origin || !bridge || !point) return
      try {
        const found = await bridge.synctexReverse(origin.root, origin.mainTexPath, point.page, point.xPt, point.yPt)
        if ("relFile" in found) openSourceLine({ root: origin.root, relPath: found.relFile, line: found.line })
      } catch {
        // No SyncTeX data for this build: the double click only selects the word.
      }
    },
    [origin, scale],
  )

  return {
    title,
    viewer,
    openSourceAt: origin ? openSourceAt : undefined,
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
