// pdf.js is loaded on the first document, not at start-up: its chunk, then its worker, served from the app
// origin (the page's policy refuses blob workers), with character maps, fonts and image decoders beside it.
import type { PDFDocumentLoadingTask } from "pdfjs-dist"
import type { LibraryBridge } from "../../core/bridge/libraryBridge"

export type PdfJs = typeof import("pdfjs-dist")

let loading: Promise<PdfJs> | null = null

/// The pdf.js module, loaded once per page. A failed load is forgotten, so the next open tries again.
export function loadPdfJs(): Promise<PdfJs> {
  loading ??= (async () => {
    const [pdfjs, worker] = await Promise.all([import("pdfjs-dist"), import("./pdfWorkerUrl")])
    pdfjs.GlobalWorkerOptions.workerSrc = worker.pdfWorkerUrl
    return pdfjs
  })()
  loading.catch(() => (loading = null))
  return loading
}

const assetUrl = (folder: string) => new URL(`pdfjs/${folder}/`, document.baseURI).href

type Bytes = ArrayBuffer | Uint8Array

// Each document has a worker of its own, started by `openPdfDocument` and ended with the document.
const workers = new WeakMap<PDFDocumentLoadingTask, { destroy(): void }>()

/// Opens a document from a copy of the bytes (pdf.js transfers its buffer to the worker). Given the bytes still
/// being read, its worker starts meanwhile rather than after them. Close it with `closePdfDocument`.
export async function openPdfDocument(bytes: Bytes | Promise<Bytes>): Promise<PDFDocumentLoadingTask> {
  const reading = Promise.resolve(bytes)
  reading.catch(() => {}) // Read below, once pdf.js is there; a failure meanwhile is not an unhandled one.
  const pdfjs = await loadPdfJs()
  const worker = new pdfjs.PDFWorker()
  let data: Uint8Array
  try {
    data = new Uint8Array(await reading).slice()
  } catch (failure) {
    worker.destroy()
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
    wasmUrl: assetUrl("wasm"),
    iccUrl: assetUrl("iccs"),
  })
  workers.set(task, worker)
  return task
}

/// Ends a document and its worker; failures are of no interest to anyone.
export async function closePdfDocument(task: PDFDocumentLoadingTask): Promise<void> {
  await task.destroy().catch(() => {})
  workers.get(task)?.destroy()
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
