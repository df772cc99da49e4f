// pdf.js is loaded on the first document, not at start-up: its chunk, then its worker, served from the app
// origin (the page's policy refuses blob workers), with character maps, fonts and image decoders beside it.
import type { PDFDocumentLoadingTask } from "pdfjs-dist"
import type { LibraryBridge } from "../../core/bridge/libraryBridge"
import { pdfWorkerUrl } from "./pdfWorkerUrl"

export type PdfJs = typeof import("pdfjs-dist")

let loading: Promise<PdfJs> | null = null
// The web worker started with the first load, its script loading and compiling beside pdf.js's own chunk rather
// than after it; the first document's worker takes it.
let early: globalThis.Worker | null = null

/// The pdf.js module, loaded once per page. A failed load is forgotten, so the next open tries again.
export function loadPdfJs(): Promise<PdfJs> {
  loading ??= (async () => {
    try {
      // Only the worker's URL is bundled here: its script starts loading at once, beside pdf.js's chunk.
      if (typeof globalThis.Worker === "function") early ??= new globalThis.Worker(pdfWorkerUrl, { type: "module" })
    } catch {
      // pdf.js starts its worker itself.
    }
    const pdfjs = await import("pdfjs-dist")
    pdfjs.GlobalWorkerOptions.workerSrc = pdfWorkerUrl
    return pdfjs
  })()
  loading.catch(() => (loading = null))
  return loading
}

const assetUrl = (folder: string) => new URL(`pdfjs/${folder}/`, document.baseURI).href

type Bytes = ArrayBuffer | Uint8Array

type Worker = InstanceType<PdfJs["PDFWorker"]>

// Each open document has a worker of its own. Starting one loads and compiles pdf.js's worker script, up to a
// second on a busy machine, and its first document runs on code not yet optimised: so one idle worker is kept for
// the next document, one that a document left (its code warm) rather than one started ahead. A document that ends
// frees its worker at once, while pdf.js still ends the document on it: the document that replaces it opens there.
const workers = new WeakMap<PDFDocumentLoadingTask, Worker>()
const used = new WeakSet<Worker>()
let idle: Worker | null = null
// pdf.js leaves a web worker it was handed running when it ends its side.
const webWorkers = new WeakMap<Worker, globalThis.Worker>()

function newWorker(pdfjs: PdfJs): Worker {
  const port = early
  early = null
  if (!port) return new pdfjs.PDFWorker()
  // pdf.js's types say no port, its code takes a web worker (or any message port) there.
  const worker = new pdfjs.PDFWorker({ port } as unknown as ConstructorParameters<PdfJs["PDFWorker"]>[0])
  webWorkers.set(worker, port)
  return worker
}

function destroyWorker(worker: Worker) {
  worker.destroy()
  webWorkers.get(worker)?.terminate()
}

function takeWorker(pdfjs: PdfJs): Worker {
  const kept = idle
  idle = null
  const worker = kept && !kept.destroyed ? kept : newWorker(pdfjs)
  used.add(worker)
  return worker
}

function release(worker: Worker) {
  if (worker.destroyed || idle === worker) return
  if (idle !== null && used.has(idle)) return destroyWorker(worker)
  if (idle) destroyWorker(idle)
  idle = worker
}

/// Loads pdf.js and starts a worker for the next document, unless one waits already: for a document on its way
/// (a build started with no PDF on show), so that neither holds its first page back when it comes.
export function preparePdfWorker(): void {
  loadPdfJs().then(
    (pdfjs) => void (idle ??= newWorker(pdfjs)),
    () => {}, // The document's own open reports a failed load.
  )
}

type Opening = { glyphOutlines?: boolean }

// Documents opened before their view asks for them, by their bytes.
const ahead = new WeakMap<Uint8Array, { glyphOutlines: boolean; task: Promise<PDFDocumentLoadingTask> }>()
const AHEAD_KEPT_MS = 5000

/// Starts opening a document whose view is still to be laid out: `openPdfDocument` given the same bytes and
/// options takes it. One that no view takes within a few seconds ends.
export function openPdfDocumentAhead(bytes: Uint8Array, opening: Opening = {}): Promise<PDFDocumentLoadingTask> {
  const task = openPdfDocument(bytes, opening)
  task.catch(() => {}) // The view's own open reports a failure.
  ahead.set(bytes, { glyphOutlines: !!opening.glyphOutlines, task })
  setTimeout(() => {
    if (ahead.get(bytes)?.task !== task) return
    ahead.delete(bytes)
    void task.then(closePdfDocument, () => {})
  }, AHEAD_KEPT_MS)
  return task
}

// Stored PDFs opened before their reader is laid out, by path.
const storedAhead = new Map<string, Promise<PDFDocumentLoadingTask>>()

/// Starts reading and opening a stored PDF as its reader tab is asked for, so that neither waits for the tab to be
/// laid out: `openStoredPdf` given the same path takes it. One that no reader takes within a few seconds ends.
export function openStoredPdfAhead(path: string, library: LibraryBridge | undefined): void {
  if (!library?.readPdf || storedAhead.has(path)) return
  const task = openPdfDocument(library.readPdf(path))
  task.catch(() => {}) // The reader's own open reports a failure.
  storedAhead.set(path, task)
  setTimeout(() => {
    if (storedAhead.get(path) !== task) return
    storedAhead.delete(path)
    void task.then(closePdfDocument, () => {})
  }, AHEAD_KEPT_MS)
}

/// Opens a stored PDF: the one started ahead for its path, else read now. Close it with `closePdfDocument`.
export function openStoredPdf(path: string, library: LibraryBridge): Promise<PDFDocumentLoadingTask> {
  const ahead = storedAhead.get(path)
  storedAhead.delete(path)
  return ahead ?? openPdfDocument(library.readPdf(path))
}

/// Opens a document from a copy of the bytes (pdf.js transfers its buffer to the worker). Given the bytes still
/// being read, its worker starts meanwhile rather than after them. Close it with `closePdfDocument`.
///
/// With `glyphOutlines` the glyphs are drawn as outlines from the worker instead of through web fonts: loading a
/// document's fonts into the page takes most of its first page's drawing, and a manuscript rebuilt every few
/// seconds pays that again with each build.
export async function openPdfDocument(
  bytes: Bytes | Promise<Bytes>,
  { glyphOutlines = false }: Opening = {},
): Promise<PDFDocumentLoadingTask> {
  const early = bytes instanceof Uint8Array ? ahead.get(bytes) : undefined
  if (early && bytes instanceof Uint8Array) {
    ahead.delete(bytes)
    if (early.glyphOutlines === glyphOutlines) return early.task
    void early.task.then(closePdfDocument, () => {})
  }
  const reading = Promise.resolve(bytes)
  reading.catch(() => {}) // Read below, once pdf.js is there; a failure meanwhile is not an unhandled one.
  const pdfjs = await loadPdfJs()
  const worker = takeWorker(pdfjs)
  let data: Uint8Array
  try {
    data = new Uint8Array(await reading).slice()
  } catch (failure) {
    release(worker)
    throw failure
  }
  const task = pdfjs.getDocument({
    data,
    worker,
    cMapUrl: assetUrl("cmaps"),
    cMapPacked: true,
    standardFontDataUrl: assetUrl("standard_fonts"),
    // The base 14 fonts a PDF names without embedding them are drawn from pdf.js's own font data. With system
    // fonts pdf.js asks for them by name, and this desktop answers "Helvetica" with a wider face that runs the
    // letters into each other.
    useSystemFonts: false,
    disableFontFace: glyphOutlines,
    wasmUrl: assetUrl("wasm"),
    iccUrl: assetUrl("iccs"),
  })
  workers.set(task, worker)
  return task
}

/// Ends a document; its worker waits for the next one, or ends when a worker already waits. A document whose end
/// failed may have left its worker busy: that worker ends, unless a new document took it meanwhile. Failures are of
/// no interest to anyone.
export async function closePdfDocument(task: PDFDocumentLoadingTask): Promise<void> {
  const worker = workers.get(task)
  workers.delete(task)
  if (worker) release(worker)
  const ended = await task.destroy().then(
    () => true,
    () => false,
  )
  if (worker && !ended && idle === worker) {
    idle = null
    destroyWorker(worker)
  }
}

/// The page count of a stored PDF, or null when it cannot be read.
export async function countPdfPages(path: string, library: LibraryBridge | undefined): Promise<number | null> {
  if (!library?.readPdf) return null
  let task: PDFDocumentLoadingTask | null = null
  try {
    task = await openPdfDocument(library.readPdf(path))
    return (await task.promise).numPages
  } catch {
    return null
  } finally {
    if (task) void closePdfDocument(task)
  }
}
