// The app-wide import queue: files and paths go into the library one at a time, reference lists as text and
// everything else as a PDF that is then stored and indexed, with the indexing jobs polled until they end.
//
//   queued ──▶ importing ──▶ ready | duplicate | failed | cancelled
//     │            └──────▶ indexing ──▶ ready | failed        (tracked jobs enter as indexing, ready or failed)
//     └──▶ cancelled
//
// A plain store, so the rules run under fake timers without React; ImportQueueProvider puts it in the app.
import { decodeBase64InSteps, EncodedFile, type LibraryBridge } from "../core/bridge/libraryBridge"
import { EngineError } from "../core/engine/engineError"
import { noteCatalogueReply } from "./catalogueReach"
import type { EngineClient, EngineJob, EngineRecord } from "../core/engine/engineClient"
import { createListeners, type Store } from "../core/stores/store"
import { droppedFileExtension, droppedFileName } from "../core/bridge/dropBridge"

export const IMPORT_TEXT_EXTENSIONS: ReadonlySet<string> = new Set(["bib", "ris", "txt"])
export const IMPORT_JOB_POLL_MS = 1000
export const IMPORT_AUTO_DISMISS_MS = 5000
const TERMINAL_JOB_STATUSES = new Set(["completed", "failed", "cancelled"])

export function importFormatForExtension(ext: string): "bibtex" | "ris" | "auto" {
  if (ext === "bib") return "bibtex"
  if (ext === "ris") return "ris"
  return "auto"
}

export type ImportStatus = "queued" | "importing" | "indexing" | "ready" | "failed" | "duplicate" | "cancelled"

/// What a reference list brought: new entries, entries merged into a paper of the same work (in the file or the
/// library) that they gave a field or a key, entries already in the library that added nothing, and entries the
/// engine skipped with its reasons ("line N: …"; it lists at most a thousand, so fewer than `skipped` in a very broken
/// file), and its notes on entries it read anyway.
export type ImportEntries = {
  added: number
  merged: number
  known: number
  /// Entries the same file held earlier: they add nothing, and the library had none of them before.
  repeated: number
  skipped: number
  reasons: readonly string[]
  warnings: readonly string[]
  /// New papers whose key in the file another paper had: the key the file gave, and the one the paper got.
  renamed: readonly RenamedKey[]
  /// Keys the file gave more than one entry, each merged into its first entry's paper; in the file's order.
  repeats: readonly RepeatedKey[]
}

export type RenamedKey = { fileKey: string; citekey: string }
export type RepeatedKey = { key: string; times: number }

export type ImportTask = {
  id: string
  name: string
  ext: string
  status: ImportStatus
  detail: string | null
  paperId: string | null
  jobId: string | null
  entries?: ImportEntries
  /// A ready PDF whose pages gave search nothing: no text (a scan), or text that cannot be read.
  unsearchable?: boolean
  /// A PDF attached to a review: indexed for it, kept out of the Library.
  forReview?: boolean
}

export type ImportCounts = { importing: number; indexing: number; ready: number; failed: number; duplicate: number }

export type ImportQueueState = {
  tasks: readonly ImportTask[]
  active: boolean
  counts: ImportCounts
  version: number
}

export type ImportEngine = {
  capabilities: EngineClient["capabilities"]
  references: Pick<EngineClient["references"], "importFile" | "importPdf" | "remove" | "citations" | "fetchCitations">
  indexing: Pick<EngineClient["indexing"], "paper">
  jobs: Pick<EngineClient["jobs"], "get">
}
export type ImportHost = Pick<LibraryBridge, "storePdf" | "removePdfs" | "pathForFile" | "readDroppedFile">

export type ImportQueueDeps = {
  engine: () => ImportEngine | null
  host: () => ImportHost | undefined
  /// A paper's PDF was stored, or its indexing ended: its cached details are stale.
  paperChanged?: (paperId: string) => void
  pdfStored?: (paperId: string, path: string) => void
}

export type ImportQueue = Store<ImportQueueState> & {
  start(items: readonly (File | string)[]): void
  cancel(taskId: string): void
  /// Papers the user deleted: their PDFs still being analysed end "cancelled", not failed for want of their paper.
  papersDeleted(paperIds: readonly string[]): void
  /// Follows an indexing job started elsewhere: a PDF attached to a paper of the Library, or to a review.
  trackIndex(job: EngineJob, paperId: string, title?: string | null, forReview?: boolean): void
  dismiss(): void
  dispose(): void
}

const RUNNING: ReadonlySet<ImportStatus> = new Set(["queued", "importing", "indexing"])

export function importCounts(tasks: readonly ImportTask[]): ImportCounts {
  const counts = { importing: 0, indexing: 0, ready: 0, failed: 0, duplicate: 0 }
  for (const task of tasks) {
    if (task.status === "queued" || task.status === "importing") counts.importing++
    else if (task.status !== "cancelled") counts[task.status]++
  }
  return counts
}

// The host rejects with its error text, the engine client with an Error: either is the reason to show.
const messageOf = (failure: unknown) =>
  failure instanceof Error && failure.message
    ? failure.message
    : typeof failure === "string" && failure.trim()
      ? failure
      : "Import failed"

const countOf = (value: unknown): number => (typeof value === "number" && value > 0 ? Math.floor(value) : 0)
const textsOf = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((text: unknown): text is string => typeof text === "string") : []

/// The engine's answer to a list, as it counts it.
export function importEntries(reply: EngineRecord | undefined): ImportEntries {
  return {
    added: countOf(reply?.added),
    merged: countOf(reply?.merged),
    known: countOf(reply?.already_in_library),
    repeated: countOf(reply?.duplicates_in_file),
    skipped: countOf(reply?.skipped_count),
    reasons: textsOf(reply?.skipped),
    warnings: textsOf(reply?.warnings),
    renamed: renamedKeys(reply?.imported),
    repeats: repeatedKeys(reply?.imported),
  }
}

function repeatedKeys(imported: unknown): RepeatedKey[] {
  const times = new Map<string, number>()
  if (Array.isArray(imported))
    for (const entry of imported as (EngineRecord | null)[])
      if (typeof entry?.repeated_key === "string")
        times.set(entry.repeated_key, (times.get(entry.repeated_key) ?? 1) + 1)
  return [...times].map(([key, count]) => ({ key, times: count }))
}

function renamedKeys(imported: unknown): RenamedKey[] {
  if (!Array.isArray(imported)) return []
  return imported.flatMap((entry: EngineRecord | null) =>
    typeof entry?.file_key === "string" && typeof entry.citekey === "string"
      ? [{ fileKey: entry.file_key, citekey: entry.citekey }]
      : [],
  )
}

function entriesOutcome(entries: ImportEntries): Patch {
  const said = [
    entries.added > 0 ? `${entries.added.toLocaleString()} added` : "",
    entries.merged > 0 ? `${entries.merged.toLocaleString()} merged` : "",
    entries.known > 0 ? `${entries.known.toLocaleString()} already in library` : "",
    entries.repeated > 0
      ? `${entries.repeated.toLocaleString()} ${entries.repeated === 1 ? "duplicate" : "duplicates"} in the file`
      : "",
  ].filter(Boolean)
  const status =
    entries.added + entries.merged > 0 ? "ready" : entries.known + entries.repeated > 0 ? "duplicate" : "failed"
  return { status, detail: said.join(" · ") || "Nothing imported", entries }
}

type Patch = Partial<Omit<ImportTask, "id">>

export function createImportQueue(deps: ImportQueueDeps): ImportQueue {
  const listeners = createListeners()
  let tasks: ImportTask[] = []
  let version = 0
  let state: ImportQueueState = { tasks, active: false, counts: importCounts(tasks), version }
  let counter = 0
  const sources = new Map<string, File | string>()
  const cancelled = new Set<string>()
  let awaitingCitations: string[] = []
  let draining = false
  let pollTimer: ReturnType<typeof setInterval> | undefined
  let pollRun = 0
  let dismissTimer: ReturnType<typeof setTimeout> | undefined
  let disposed = false

  const publish = () => {
    state = { tasks, active: tasks.some((t) => RUNNING.has(t.status)), counts: importCounts(tasks), version }
    updatePolling()
    updateAutoDismiss()
    listeners.notify()
  }
  const patch = (id: string, change: Patch) => {
    tasks = tasks.map((task) => (task.id === id ? { ...task, ...change } : task))
    publish()
  }
  const find = (id: string) => tasks.find((task) => task.id === id)
  const bumpVersion = () => {
    version++
  }
  const jobEnded = (paperId: string | null) => {
    if (paperId) deps.paperChanged?.(paperId)
    bumpVersion()
  }
  // A finished job that left search nothing says so ("No text found in this PDF (scanned?)"), where any other keeps
  // the task's note.
  const jobOutcome = (job: EngineJob): Patch =>
    job.status !== "completed"
      ? { status: "failed", detail: job.detail || "Indexing failed" }
      : job.text_status
        ? { status: "ready", detail: job.detail || "No text to search in this PDF", unsearchable: true }
        : { status: "ready" }

  function updatePolling() {
    const indexing = tasks.some((t) => t.status === "indexing")
    if (indexing && pollTimer === undefined && !disposed) {
      const run = ++pollRun
      pollTimer = setInterval(() => poll(run), IMPORT_JOB_POLL_MS)
      queueMicrotask(() => poll(run))
    } else if (!indexing && pollTimer !== undefined) {
      clearInterval(pollTimer)
      pollTimer = undefined
      pollRun++ // Replies of the stopped run are ignored.
    }
  }

  function poll(run: number) {
    const engine = deps.engine()
    if (!engine || run !== pollRun) return
    for (const task of tasks) {
      if (task.status !== "indexing" || !task.jobId) continue
      const { id, jobId } = task
      engine.jobs.get(jobId).then(
        (job) => {
          const current = find(id)
          if (run !== pollRun || !job || !TERMINAL_JOB_STATUSES.has(job.status)) return
          if (current?.status !== "indexing" || current.jobId !== jobId) return
          jobEnded(current.paperId)
          patch(id, jobOutcome(job))
        },
        () => {}, // Retried at the next tick.
      )
    }
  }

  function updateAutoDismiss() {
    // Only a plain success goes by itself: skipped, merged or known entries, the engine's notes, keys another paper
    // had and a PDF without searchable text are there to be read, on whatever screen the user is.
    const plain = (t: ImportTask) =>
      !t.unsearchable &&
      (!t.entries ||
        (!t.entries.skipped &&
          !t.entries.warnings.length &&
          !t.entries.merged &&
          !t.entries.known &&
          !t.entries.repeated &&
          !t.entries.renamed.length &&
          !t.entries.repeats.length))
    const allReady = tasks.length > 0 && tasks.every((t) => t.status === "ready" && plain(t))
    if (allReady && dismissTimer === undefined && !disposed) {
      dismissTimer = setTimeout(() => {
        dismissTimer = undefined
        dismiss()
      }, IMPORT_AUTO_DISMISS_MS)
    } else if (!allReady && dismissTimer !== undefined) {
      clearTimeout(dismissTimer)
      dismissTimer = undefined
    }
  }

  function dismiss() {
    const kept = tasks.filter((t) => RUNNING.has(t.status))
    if (kept.length === tasks.length) return
    tasks = kept
    publish()
  }

  function finish(id: string, change: Patch) {
    sources.delete(id)
    cancelled.delete(id)
    patch(id, change)
  }

  async function importText(task: ImportTask, source: File | string, engine: ImportEngine): Promise<Patch> {
    if (typeof source === "string") return { status: "failed", detail: "Unsupported file" }
    // The file's own bytes, sent as they are: the engine tells UTF-8 from Latin-1 and Windows-1252, which older
    // lists are written in, and a large file is never copied into a text on the page.
    let file: Blob
    try {
      file = source instanceof EncodedFile ? await decodeBase64InSteps(source.base64) : source
    } catch (failure) {
      return { status: "failed", detail: messageOf(failure) }
    }
    if (cancelled.has(task.id)) return { status: "cancelled", detail: null }
    const reply = await engine.references.importFile(file, importFormatForExtension(task.ext), task.name)
    for (const entry of Array.isArray(reply?.imported) ? reply.imported : []) {
      if (typeof entry?.paper_id !== "string") continue
      awaitingCitations.push(entry.paper_id)
      // A paper an entry was merged into may have got an abstract or a DOI: its open details are read again.
      if (entry.merged === true) deps.paperChanged?.(entry.paper_id)
    }
    const entries = importEntries(reply)
    if (entries.added + entries.merged > 0) bumpVersion()
    return entriesOutcome(entries)
  }

  async function importPdf(task: ImportTask, source: File | string, engine: ImportEngine): Promise<Patch> {
    const host = deps.host()
    const path = typeof source === "string" ? source : (host?.pathForFile(source) ?? "")
    if (!path || !host?.storePdf) return { status: "failed", detail: "Couldn’t read the file path" }
    let reply: EngineRecord
    try {
      reply = await engine.references.importPdf({ file_path: path })
    } catch (failure) {
      const dropped = typeof source !== "string"
      if (!dropped || !(failure instanceof EngineError) || failure.status !== 404) throw failure
      // The engine finds no file where a folder was dropped: the shell, which knows what was dropped, says why.
      throw await host.readDroppedFile(path).then(
        () => failure,
        (reason: unknown) => reason,
      )
    }
    const paperId: unknown = reply?.paper?.paper_id
    const known = Boolean(reply?.already_in_library)
    if (cancelled.has(task.id)) {
      if (typeof paperId === "string" && !known) {
        try {
          await engine.references.remove(paperId)
          host.removePdfs(paperId).catch(() => {})
        } catch {
          // The paper stays; the user asked only to stop.
        }
      }
      return { status: "cancelled", detail: null }
    }
    if (typeof paperId !== "string" || !paperId) return { status: "failed", detail: "Couldn’t identify this PDF" }
    // A paper known without a PDF (its BibTeX entry came first) takes this one as its PDF.
    const pdfStatus: unknown = reply.paper.pdf_status
    if (known && typeof pdfStatus === "string" && pdfStatus !== "missing")
      return { status: "duplicate", detail: "Already in library", paperId }

    const detail = reply.paper.doi ? null : "No DOI — review later"
    if (!known) awaitingCitations.push(paperId)
    bumpVersion()
    patch(task.id, { status: "indexing", paperId, detail })
    try {
      const stored = await host.storePdf(paperId, path)
      deps.pdfStored?.(paperId, stored.path)
      const job = await engine.indexing.paper({ paper_id: paperId, file_path: stored.path, background: true })
      if (!TERMINAL_JOB_STATUSES.has(job?.status)) return { status: "indexing", jobId: job?.id ?? null }
      jobEnded(paperId)
      return { jobId: job.id, ...jobOutcome(job) }
    } catch (failure) {
      // The paper is in the library without its PDF: say so rather than calling it ready.
      console.error("[import] attach/index failed for", paperId, failure)
      return { status: "failed", detail: messageOf(failure) }
    }
  }

  async function process(task: ImportTask) {
    const source = sources.get(task.id)
    const engine = deps.engine()
    if (source === undefined || !engine) return finish(task.id, { status: "failed", detail: "The engine isn’t ready" })
    try {
      const text = IMPORT_TEXT_EXTENSIONS.has(task.ext)
      finish(task.id, await (text ? importText(task, source, engine) : importPdf(task, source, engine)))
    } catch (failure) {
      finish(task.id, { status: "failed", detail: messageOf(failure) })
    }
  }

  async function drain() {
    if (draining) return
    draining = true
    try {
      for (;;) {
        const next = tasks.find((t) => t.status === "queued")
        if (!next) break
        if (cancelled.has(next.id)) {
          finish(next.id, { status: "cancelled" })
          continue
        }
        patch(next.id, { status: "importing" })
        await process(next)
      }
    } finally {
      draining = false
      void fetchMissingCitedWorks()
    }
  }

  async function fetchMissingCitedWorks() {
    const ids = awaitingCitations
    awaitingCitations = []
    const engine = deps.engine()
    if (!ids.length || !engine) return
    // Nothing is asked of catalogues that are off, and the rest of the run stops at the first that cannot be
    // reached: a whole bibliography would otherwise ask thousands of times, in vain.
    try {
      if ((await engine.capabilities())?.network_catalogs === false) return
    } catch {
      return
    }
    for (const id of ids) {
      try {
        const works = await engine.references.citations(id)
        if (!works?.length) {
          await engine.references.fetchCitations(id)
          noteCatalogueReply()
        }
      } catch (failure) {
        noteCatalogueReply(failure)
        if (failure instanceof EngineError && failure.status === 503) return
        // Cited works are a bonus; the detail pane can fetch them later.
      }
    }
  }

  return {
    get: () => state,
    subscribe: listeners.add,
    start(items) {
      if (!items.length) return
      const added = items.map((item): ImportTask => {
        const id = `imp_${++counter}`
        sources.set(id, item)
        const name = typeof item === "string" ? droppedFileName(item) : item.name
        return { id, name, ext: droppedFileExtension(name), status: "queued", detail: null, paperId: null, jobId: null }
      })
      tasks = [...tasks, ...added]
      publish()
      void drain()
    },
    cancel(taskId) {
      cancelled.add(taskId)
      if (find(taskId)?.status === "queued") finish(taskId, { status: "cancelled" })
    },
    papersDeleted(paperIds) {
      const gone = new Set(paperIds)
      const stopped = (t: ImportTask) => t.status === "indexing" && t.paperId !== null && gone.has(t.paperId)
      if (!tasks.some(stopped)) return
      tasks = tasks.map((t) => (stopped(t) ? { ...t, status: "cancelled", detail: null } : t))
      publish()
    },
    trackIndex(job, paperId, title, forReview = false) {
      const base = {
        id: `imp_${++counter}`,
        name: title || paperId,
        ext: "pdf",
        paperId,
        jobId: job.id,
        ...(forReview ? { forReview } : {}),
      }
      const detail = forReview ? "Attached to the review" : undefined
      let task: ImportTask
      if (TERMINAL_JOB_STATUSES.has(job.status)) {
        jobEnded(paperId)
        task = { ...base, detail: detail ?? null, ...jobOutcome(job) } as ImportTask
      } else task = { ...base, status: "indexing", detail: detail ?? null }
      tasks = [...tasks, task]
      publish()
    },
    dismiss,
    dispose() {
      disposed = true
      clearInterval(pollTimer)
      clearTimeout(dismissTimer)
      pollTimer = dismissTimer = undefined
      pollRun++
    },
  }
}
