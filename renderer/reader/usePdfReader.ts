// A reader tab's state over its target: the viewer's source (the file, or its growing translation), the first
// page to show, the evidence highlight, source linking, the user's highlights and notes, and the side panel.
import { useCallback, useEffect, useMemo, useState, type MouseEvent } from "react"
import { annotationsByPage } from "./annotations/annotationStore"
import { useCompiledPdf } from "./compiledPdfs"
import {
  annotationAtEvent,
  captureTextSelection,
  followHighlight,
  type SelectedHighlight,
  type TextSelection,
} from "./annotations/selection"
import type { Area } from "./annotations/toolbarPlace"
import { usePaperAnnotations } from "./annotations/usePaperAnnotations"
import { getProjectBridge } from "../core/bridge/bridge"
import { pageBox, pageViewport } from "../core/kit/pageSpace"
import { openSourceLine } from "../core/shell/sourceReveal"
import { pdfPointAtEvent } from "./pdf/pdfPointAtEvent"
import type { PdfRect } from "./pdf/pageText"
import type { PdfSource } from "./pdf/pdfViewerModel"
import { usePdfViewer } from "./pdf/usePdfViewer"
import { openReader, type ReaderTarget } from "../core/shell/readerTarget"
import { usePdfDocumentSearch } from "./search/usePdfDocumentSearch"
import { useEngineClient } from "../core/engine/useEngineClient"
import { useAiPanelOpen } from "../core/stores/aiPanelStore"
import { THUMB_RAIL_DEFAULT_PX } from "./thumbnailRail"
import { usePdfTranslation } from "./translation/usePdfTranslation"

export type ReaderHighlight = { page: number; rects: PdfRect[]; snippet?: string }

export type ReaderPanelTab = "ai" | "notes"

/// None without rectangles and without a snippet.
export function readerHighlight(target: ReaderTarget): ReaderHighlight | null {
  const rects = (target.rects ?? []) as PdfRect[]
  if (rects.length === 0 && !target.snippet) return null
  return { page: target.page ?? 1, rects, snippet: target.snippet }
}

const EMPTY_PDF = new ArrayBuffer(0)

/// Whether indexing found a library paper's text unreadable (fonts that map no characters): the reader's search
/// finds nothing in it either, and says why.
function useUnreadableText(paperId: string | null): boolean {
  const client = useEngineClient()
  const [unreadable, setUnreadable] = useState(false)
  useEffect(() => {
    setUnreadable(false)
    if (!client || !paperId) return
    let current = true
    client.references.get(paperId).then(
      (reply) => current && setUnreadable(reply?.paper?.text_status === "unreadable"),
      () => {},
    )
    return () => {
      current = false
    }
  }, [client, paperId])
  return unreadable
}

export function usePdfReader(target: ReaderTarget) {
  const title = target.title ?? ""
  const paperId = target.paperId ?? null
  const translation = usePdfTranslation(target.filePath)
  const lang = target.translate?.lang ?? null
  const { setTargetLang, enable } = translation
  useEffect(() => {
    if (lang === null) return
    setTargetLang(lang)
    enable(1)
  }, [lang, target.filePath, setTargetLang, enable])

  const translatedPdf = lang === null ? null : (translation.pdf ?? EMPTY_PDF)
  // A manuscript's build shows from memory; a newer build replaces it as a translation's next version does.
  const compiledPdf = useCompiledPdf(target.source ? target.filePath : null)
  const shownBytes = translatedPdf ?? compiledPdf
  const source = useMemo<PdfSource>(
    () =>
      shownBytes
        ? { kind: "bytes", data: shownBytes, title, growing: true, paperId, glyphOutlines: translatedPdf === null }
        : { kind: "file", path: target.filePath, paperId, title },
    [shownBytes, target.filePath, paperId, title],
  )
  const viewer = usePdfViewer(source)
  const search = usePdfDocumentSearch(viewer.pages)
  const unreadable = useUnreadableText(paperId)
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

  // A translation lays its text out anew: the original's highlights would mark unrelated words there, and one made
  // there would mark other words in the original. Its side panel keeps the assistant about the paper.
  const aboutPaper = viewer.capabilities.annotations
  const offered = aboutPaper && lang === null
  const annotations = usePaperAnnotations(offered ? paperId : null)
  const byPage = useMemo(() => annotationsByPage(annotations.annotations), [annotations.annotations])
  const [pendingSelection, setPendingSelection] = useState<TextSelection | null>(null)
  const [selectedHighlight, setSelectedHighlight] = useState<SelectedHighlight | null>(null)
  // The tab strip's "Fenk AI" opens and closes this panel: it holds the reader's assistant.
  const [panelOpen, setPanelOpen] = useAiPanelOpen("reader")
  const [panelTab, setPanelTab] = useState<ReaderPanelTab>("ai")
  const [editingId, setEditingId] = useState<string | null>(null)

  useEffect(() => {
    if (!selectedHighlight) return
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") setSelectedHighlight(null)
    }
    window.addEventListener("keydown", onKeyDown)
    return () => window.removeEventListener("keydown", onKeyDown)
  }, [selectedHighlight])

  // The part of the window the pages show in: the selection toolbar stays inside it.
  const { scrollRef } = viewer
  const readingArea = useCallback((): Area => {
    const scroller = scrollRef.current
    if (scroller) return pageBox(scroller.getBoundingClientRect())
    const { width, height } = pageViewport()
    return { left: 0, top: 0, right: width, bottom: height }
  }, [scrollRef])

  const onPointerUp = useCallback(() => {
    if (!offered) return
    const captured = captureTextSelection(viewer.scale, readingArea())
    setPendingSelection(captured)
    if (captured) setSelectedHighlight(null)
  }, [offered, viewer.scale, readingArea])

  // The toolbar follows its selection: it moves when the selection or the pages move (scrolled, zoomed, or the area
  // narrowed by the thumbnails), and goes with it (a page scrolled far away also releases its text, and the
  // selection on it).
  const offering = pendingSelection !== null
  const { contentRef } = viewer
  useEffect(() => {
    const scroller = scrollRef.current
    if (!offering) return
    const follow = () => setPendingSelection(captureTextSelection(scale, readingArea()))
    document.addEventListener("selectionchange", follow)
    scroller?.addEventListener("scroll", follow, { passive: true })
    const resized = new ResizeObserver(follow)
    for (const element of [scroller, contentRef.current]) if (element) resized.observe(element)
    return () => {
      document.removeEventListener("selectionchange", follow)
      scroller?.removeEventListener("scroll", follow)
      resized.disconnect()
    }
  }, [offering, scale, scrollRef, contentRef, readingArea])

  // The pop-up of a clicked highlight stays beside it as the pages move under it (scrolled, zoomed, or the area
  // narrowed by the thumbnails), and goes when the highlight leaves the view or the list.
  const selectedId = selectedHighlight?.id ?? null
  useEffect(() => {
    const scroller = scrollRef.current
    if (!selectedId || !scroller) return
    const follow = () => setSelectedHighlight((was) => was && followHighlight(was, scroller, scale, readingArea()))
    follow()
    scroller.addEventListener("scroll", follow, { passive: true })
    const resized = new ResizeObserver(follow)
    resized.observe(scroller)
    return () => {
      scroller.removeEventListener("scroll", follow)
      resized.disconnect()
    }
  }, [selectedId, scale, scrollRef, readingArea])
  const listed = annotations.annotations
  useEffect(() => {
    if (selectedId && !listed.some((annotation) => annotation.annotation_id === selectedId)) setSelectedHighlight(null)
  }, [selectedId, listed])

  const onClick = useCallback(
    (event: MouseEvent) => {
      if (!offered || !(window.getSelection()?.isCollapsed ?? true)) return
      setSelectedHighlight(annotationAtEvent(event, byPage, viewer.scale))
    },
    [offered, byPage, viewer.scale],
  )

  const saveSelection = async (withNote: boolean) => {
    // What is selected now, not what was when the toolbar showed.
    const selection = captureTextSelection(viewer.scale, readingArea())
    setPendingSelection(selection)
    if (!selection) return
    // One highlight per page the selection covers, each with its own page's boxes and words.
    const saved = await Promise.all(
      selection.parts.map((part) =>
        annotations.create({
          page_no: part.pageNo,
          rects: part.rects.map((rect) => ({ ...rect, coord_origin: rect.coord_origin ?? "TOPLEFT" })),
          quoted_text: part.text,
          note_text: "",
        }),
      ),
    )
    const created = saved[0]
    window.getSelection()?.removeAllRanges()
    setPendingSelection(null)
    if (withNote && created) {
      setPanelOpen(true)
      setPanelTab("notes")
      setEditingId(created.annotation_id)
    }
  }

  const deleteSelected = () => {
    if (selectedHighlight) void annotations.remove(selectedHighlight.id)
    setSelectedHighlight(null)
  }

  // A tab that shows a translation offers no further one.
  const translate = lang
    ? null
    : (code: string) =>
        openReader({
          filePath: target.filePath,
          title: `${title} (${code})`,
          paperId: target.paperId,
          translate: { lang: code, sourceTitle: title },
        })

  /// What the assistant is told about this reader, computed when it asks.
  const viewContext = () => ({
    surface: "pdf" as const,
    pdf: {
      filePath: target.filePath,
      title,
      paperId,
      page: viewer.currentPage,
      pageCount: viewer.pageCount || viewer.pages.length,
      translated: lang !== null,
      ...(target.translate?.sourceTitle !== undefined ? { sourceTitle: target.translate.sourceTitle } : {}),
    },
  })

  return {
    title,
    viewer,
    openSourceAt: origin ? openSourceAt : undefined,
    search,
    unreadable,
    highlight: readerHighlight(target),
    thumbnails: {
      open: thumbnailsOpen,
      toggle: () => setThumbnailsOpen((was) => !was),
      width: railWidth,
      setWidth: setRailWidth,
    },
    translation: { ...translation, translated: lang !== null, translate },
    annotations: offered
      ? {
          store: annotations,
          byPage,
          pendingSelection,
          selectedHighlight,
          onPointerUp,
          onClick,
          readingArea,
          saveSelection,
          deleteSelected,
        }
      : null,
    panel: {
      shown: aboutPaper,
      open: panelOpen,
      setOpen: setPanelOpen,
      tab: panelTab,
      setTab: setPanelTab,
      editingId,
      setEditingId,
      viewContext,
    },
  }
}

export type PdfReaderState = ReturnType<typeof usePdfReader>
