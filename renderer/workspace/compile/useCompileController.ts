// The workspace's one owner of building the manuscript: the manual compile, the background builds, the
// Markdown preview switch, the PDF on show, its diagnostics, the PDF/log pane, reverse search and the
// version saved after a successful compile. The window's views only read the record and call its actions.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react"
import { decodeBase64 } from "../../core/bridge/libraryBridge"
import { dispatchWindowEvent } from "../../core/kit"
import type { ProjectBridge } from "../../core/project/projectBridge"
import type { CompileProgressEvent, LatexCompileResult } from "../../core/project/projectTypes"
import { VERSIONS_CHANGED_EVENT } from "../../core/project/useVersionHistory"
import { compiledVersionLabel } from "../../core/project/versionLabels"
import { readText } from "../../core/stores/storage"
import { followCompiledPdf, openCompiledPdf } from "../../reader/compiledPdfs"
import { preparePdfWorker } from "../../reader/pdf/loadPdfJs"
import { PDF_PAGE_DRAWN_EVENT } from "../../reader/pdf/usePdfPageRender"
import type { PaneView } from "../paneView"
import { COLLAB_FLUSHED_EVENT, SESSION_WRITE_REASON } from "../useExternalChangeSync"
import { PROJECT_WRITTEN_EVENT } from "../../core/project/projectWritten"
import { countBySeverity, issueJumpTarget, parseCompileLog, projectRelative, type CompileIssue } from "./compileLog"
import { dependencySet, type BackgroundState, type CompileMode, type CompileScheduler } from "./compileScheduler"
import { openCompiledPdfAhead, type PdfPlaces } from "./CompiledPdfView"
import type { PdfPlace } from "./pdfPlace"
import { useBackgroundCompile } from "./useBackgroundCompile"

export const AUTO_SNAPSHOT_KEY = "wq.autoSnapshotOnCompile"

/// Only what building needs of the live-collaboration session.
export type CompileCollab = { ready: boolean; flush: () => Promise<unknown>; unwritten: () => boolean }

export type CompileControllerInput = {
  projectRoot: string | null
  projectOpen: boolean
  bridge: ProjectBridge | null | undefined
  compileTarget: string | null
  markdownTarget: string | null
  dirtyPaths: string[]
  saveFile: (path: string) => Promise<unknown>
  collab?: CompileCollab | null
  /** A place still being looked up is handed over at once, so the keys typed meanwhile wait for the jump. */
  onRevealSource: (place: SourceLine | Promise<SourceLine | null>) => void
}

export type SourceLine = { path: string; line: number }

type Displayed = { root: string; target: string; result: LatexCompileResult; pdfBytes: Uint8Array | null }

export type CompileController = {
  status: {
    projectOpen: boolean
    busy: boolean
    error: string | null
    progress: CompileProgressEvent | null
    elapsed: number
    target: string | null
    title: string
    disabled: boolean
    mode: CompileMode
    background: { busy: boolean; pending: boolean; ready: boolean; error: string | null; target: string | null }
  }
  output: {
    pdf: LatexCompileResult | null
    pdfBytes: Uint8Array | null
    markdownOpen: boolean
    /** Where the reader was in the PDF of this root and target, kept across its rebuilds. */
    place: PdfPlaces | null
  }
  pane: { view: PaneView; setView: (view: PaneView) => void; showLog: boolean }
  diagnostics: { issues: CompileIssue[]; primaryIssue: CompileIssue | null; errors: number; warnings: number }
  actions: {
    compile: () => Promise<void>
    jumpToIssue: (issue: CompileIssue) => void
    reverseSync: (page: number, x: number, y: number) => Promise<boolean>
    /** The shown build's PDF in a reader tab of its own, double clicks leading to the source. */
    openInReader: () => void
    showLog: () => void
    hideLog: () => void
    closePdf: () => void
    closePreview: () => void
    resetOutput: () => void
  }
}

// The version kept after a build waits until a page of the new PDF is drawn: git would otherwise share the
// processor with pdf.js's first render. A pane that draws nothing (the editor alone) waits this long at most.
export const VERSION_AFTER_BUILD_WAIT_MS = 1500

function afterPageDrawn(run: () => void) {
  const go = () => {
    window.clearTimeout(timer)
    document.removeEventListener(PDF_PAGE_DRAWN_EVENT, go, true)
    run()
  }
  const timer = window.setTimeout(go, VERSION_AFTER_BUILD_WAIT_MS)
  document.addEventListener(PDF_PAGE_DRAWN_EVENT, go, true)
}

const errorText = (failure: unknown) =>
  failure instanceof Error ? failure.message : typeof failure === "string" ? failure : String(failure)

/// The bytes of a PDF handed over as a data URL; null when absent or not Base64.
export function pdfDataUrlToBytes(url: string | null | undefined): Uint8Array | null {
  if (!url) return null
  const comma = url.indexOf(",")
  try {
    return new Uint8Array(decodeBase64(comma < 0 ? url : url.slice(comma + 1)))
  } catch {
    return null
  }
}

export function useCompileController(input: CompileControllerInput): CompileController {
  const { projectRoot: root, projectOpen, bridge, compileTarget, markdownTarget, dirtyPaths } = input
  const latest = useRef(input)
  latest.current = input
  const [, rerender] = useReducer((count: number) => count + 1, 0)

  const [error, setError] = useState<string | null>(null)
  const [progress, setProgress] = useState<CompileProgressEvent | null>(null)
  const [displayed, setDisplayed] = useState<Displayed | null>(null)
  const [view, setView] = useState<PaneView>("split")
  const [showLog, setShowLog] = useState(false)
  const [previewFlag, setPreviewFlag] = useState(false)
  const [startedAt, setStartedAt] = useState<number | null>(null)
  const [elapsed, setElapsed] = useState(0)
  const displayedRef = useRef(displayed)
  displayedRef.current = displayed
  const places = useRef(new Map<string, PdfPlace>())

  const schedulerRef = useRef<CompileScheduler | null>(null)
  const display = useCallback((shownRoot: string, target: string, result: LatexCompileResult, open: boolean) => {
    schedulerRef.current!.dependencies = dependencySet(target, result.dependencies)
    // pdf.js opens a new PDF while the window redraws for the result; the pane takes the open document.
    const pdfBytes = result.pdf ?? pdfDataUrlToBytes(result.pdfDataUrl)
    const shown = displayedRef.current?.pdfBytes ?? null
    if (pdfBytes && pdfBytes !== shown) openCompiledPdfAhead(pdfBytes, shown)
    setDisplayed({ root: shownRoot, target, result, pdfBytes })
    setShowLog(false)
    if (open) setView((was) => (was === "pdf" ? "pdf" : "split"))
  }, [])

  const scheduler = useBackgroundCompile(() => ({
    inputs: () => {
      const now = latest.current
      return {
        projectOpen: now.projectOpen,
        root: now.projectRoot,
        target: now.compileTarget,
        markdownTarget: now.markdownTarget,
        liveReady: !!now.collab?.ready,
        dirty: now.dirtyPaths.length > 0,
      }
    },
    compileFunction: () => {
      const b = latest.current.bridge
      return b?.compileLatexBackground ?? b?.compileLatex ?? null
    },
    flush: () => latest.current.collab?.flush() ?? Promise.resolve(),
    now: () => Date.now(),
    setTimer: (run, ms) => window.setTimeout(run, ms),
    clearTimer: (handle) => window.clearTimeout(handle as number),
    changed: rerender,
    buildStarted: () => {
      if (!displayedRef.current) preparePdfWorker()
      setError(null)
      setProgress(null)
      setStartedAt(Date.now())
    },
    show: display,
    shown: () => displayedRef.current,
  }))
  schedulerRef.current = scheduler

  // Another project: nothing of the last one stays on show.
  useEffect(() => {
    scheduler.reset()
    setDisplayed(null)
    setError(null)
    setShowLog(false)
    setPreviewFlag(false)
    setView("split")
  }, [root, scheduler])

  // Saves, flushes and session writes of dependencies start background builds.
  useEffect(() => {
    const onWritten = (event: Event) => {
      const detail = (event as CustomEvent<{ root?: unknown; path?: unknown }>).detail
      if (detail?.root === latest.current.projectRoot && typeof detail.path === "string")
        scheduler.schedule([detail.path])
    }
    const onFlushed = () => scheduler.schedule([])
    window.addEventListener(PROJECT_WRITTEN_EVENT, onWritten)
    window.addEventListener(COLLAB_FLUSHED_EVENT, onFlushed)
    const unlisten = bridge?.onChanged?.((event) => {
      if (event.root !== latest.current.projectRoot) return
      if (event.reason === SESSION_WRITE_REASON) scheduler.schedule(event.paths ?? [])
      else scheduler.changedElsewhere(event.paths ?? [])
    })
    return () => {
      window.removeEventListener(PROJECT_WRITTEN_EVENT, onWritten)
      window.removeEventListener(COLLAB_FLUSHED_EVENT, onFlushed)
      unlisten?.()
    }
  }, [bridge, scheduler])

  const dirtyCount = dirtyPaths.length
  useEffect(() => scheduler.dirtyCountChanged(dirtyCount), [dirtyCount, scheduler])

  useEffect(() => bridge?.onCompileProgress?.((event) => setProgress(event)), [bridge])

  useEffect(() => {
    if (startedAt === null) return
    setElapsed(0)
    const timer = window.setInterval(() => setElapsed(Math.floor((Date.now() - startedAt) / 1000)), 1000)
    return () => window.clearInterval(timer)
  }, [startedAt])
  const mode = scheduler.mode
  useEffect(() => {
    if (mode === null) setStartedAt(null)
  }, [mode])

  const snapshot = useCallback((snapshotRoot: string, target: string) => {
    const saveVersion = latest.current.bridge?.saveVersion
    if (readText(AUTO_SNAPSHOT_KEY) === "0" || !saveVersion) return
    afterPageDrawn(() =>
      saveVersion(snapshotRoot, compiledVersionLabel(target)).then(
        () => dispatchWindowEvent(VERSIONS_CHANGED_EVENT),
        () => {}, // "No changes since the last version" and every other failure: the compile stands.
      ),
    )
  }, [])

  const compile = useCallback(async () => {
    const now = latest.current
    if (now.markdownTarget) {
      setPreviewFlag(true)
      setView("split")
      return
    }
    const target = now.compileTarget
    const compileLatex = now.bridge?.compileLatex
    if (!now.projectRoot || !target || !compileLatex || scheduler.mode !== null) return
    const compileRoot = now.projectRoot
    const cached = now.dirtyPaths.length === 0 ? scheduler.cachedResultFor(compileRoot, target) : null
    if (cached) {
      setError(null)
      display(compileRoot, target, cached, true)
      snapshot(compileRoot, target)
      return
    }
    // With no PDF on show, the pane's worker gets ready while TeX runs; else the new PDF opens on the shown one's.
    if (!displayedRef.current) preparePdfWorker()
    setError(null)
    setShowLog(false)
    setProgress(null)
    setStartedAt(Date.now())
    try {
      await scheduler.runManual(
        () => {
          const at = latest.current
          if (at.collab?.ready) return at.collab.unwritten() ? at.collab.flush() : null
          return at.dirtyPaths.length > 0 ? Promise.all(at.dirtyPaths.map((path) => at.saveFile(path))) : null
        },
        async () => {
          const result = await compileLatex(compileRoot, target)
          // The workspace moved to another project meanwhile: that project's pane is not this build's place.
          if (latest.current.projectRoot !== compileRoot) return
          display(compileRoot, target, result, true)
          snapshot(compileRoot, target)
        },
      )
    } catch (failure) {
      if (latest.current.projectRoot !== compileRoot) return
      setError(errorText(failure))
      setShowLog(true)
    }
  }, [display, scheduler, snapshot])

  const issues = useMemo(() => parseCompileLog(error ?? displayed?.result.log ?? ""), [error, displayed])
  const counts = countBySeverity(issues)
  const pdfBytes = displayed?.pdfBytes ?? null
  useEffect(() => {
    if (displayed && pdfBytes) followCompiledPdf(displayed.result.pdfPath, pdfBytes)
  }, [displayed, pdfBytes])

  const cached = scheduler.cachedBuild
  const dirty = dirtyPaths.length > 0
  const backgroundReady =
    !!cached &&
    !displayed &&
    !!root &&
    !!compileTarget &&
    cached.root === root &&
    cached.target === compileTarget &&
    !dirty
  const canCompile = !!bridge?.compileLatex
  const busy = mode !== null
  const title = !projectOpen
    ? "Open a manuscript workspace first"
    : markdownTarget
      ? "Preview " + markdownTarget
      : compileTarget && canCompile
        ? (backgroundReady ? "Open latest background build for " : "Compile ") + compileTarget
        : compileTarget
          ? "LaTeX compile bridge is unavailable"
          : "Choose or open a TeX file first"
  const disabled = markdownTarget ? !projectOpen : !projectOpen || !compileTarget || !canCompile || busy
  const background: BackgroundState = scheduler.state

  const jumpToIssue = useCallback((issue: CompileIssue) => {
    const now = latest.current
    const jump = issueJumpTarget(issue, now.compileTarget)
    if (!jump) return
    const file = projectRelative(now.projectRoot, jump.file)
    if (file !== null) now.onRevealSource({ path: file, line: jump.line })
  }, [])

  const reverseSync = useCallback(async (page: number, x: number, y: number) => {
    const shown = displayedRef.current
    const synctexReverse = latest.current.bridge?.synctexReverse
    if (!shown || !synctexReverse) return false
    // The shell refuses when the build's root is no longer open: like an unmapped point, no jump.
    const place = synctexReverse(shown.root, shown.target, page, x, y).then(
      (found) => (found && "relFile" in found ? { path: found.relFile, line: found.line } : null),
      () => null,
    )
    latest.current.onRevealSource(place)
    return (await place) !== null
  }, [])

  const actions = {
    compile,
    jumpToIssue,
    reverseSync,
    openInReader: () => {
      const shown = displayedRef.current
      if (shown && pdfBytes)
        openCompiledPdf(shown.result.pdfPath, pdfBytes, { root: shown.root, mainTexPath: shown.target })
    },
    showLog: () => {
      setShowLog(true)
      setView((was) => (was === "editor" ? "split" : was))
    },
    hideLog: () => setShowLog(false),
    closePdf: () => {
      const shown = displayedRef.current
      if (shown) scheduler.suppressAutoOpen(shown.root, shown.target)
      setDisplayed(null)
      setView("split")
    },
    closePreview: () => {
      setPreviewFlag(false)
      setView("split")
    },
    resetOutput: () => {
      scheduler.reset()
      setDisplayed(null)
      setError(null)
      setShowLog(false)
      setView("split")
    },
  }

  return {
    status: {
      projectOpen,
      busy,
      error,
      progress,
      elapsed,
      target: markdownTarget ?? compileTarget,
      title,
      disabled,
      mode,
      background: { busy: mode === "background", ...background, ready: backgroundReady },
    },
    output: {
      pdf: displayed?.result ?? null,
      pdfBytes,
      markdownOpen: previewFlag && markdownTarget !== null,
      place: displayed ? { key: displayed.root + "\n" + displayed.target, places: places.current } : null,
    },
    pane: { view, setView, showLog },
    diagnostics: {
      issues,
      primaryIssue: issues.find((issue) => issue.severity === "error") ?? issues[0] ?? null,
      errors: counts.error,
      warnings: counts.warning,
    },
    actions,
  }
}
