import { beforeEach, describe, expect, it, vi } from "vitest"

// pdf.js stands in: each worker is numbered as it starts, and each document can be told to fail its end.
const started: FakeWorker[] = []
class FakeWorker {
  destroyed = false
  id = started.length + 1
  constructor() {
    started.push(this)
  }
  destroy() {
    this.destroyed = true
  }
}
const failEnd = new Set<FakeWorker>()
vi.mock("pdfjs-dist", () => ({
  GlobalWorkerOptions: {},
  PDFWorker: FakeWorker,
  getDocument: ({ worker }: { worker: FakeWorker }) => ({
    worker,
    // Ending a document takes the worker a while.
    destroy: () =>
      new Promise<void>((done, fail) => setTimeout(() => (failEnd.has(worker) ? fail(new Error("busy")) : done()), 5)),
  }),
}))
vi.mock("./pdfWorkerUrl", () => ({ pdfWorkerUrl: "worker.mjs" }))

type Task = { worker: FakeWorker }
const bytes = new Uint8Array([37, 80, 68, 70])

beforeEach(() => {
  vi.resetModules()
  started.length = 0
  failEnd.clear()
})

describe("pdf.js workers", () => {
  it("hands the worker of a document that ended, or one started ahead, to the next document", async () => {
    const { closePdfDocument, openPdfDocument, preparePdfWorker } = await import("./loadPdfJs")
    preparePdfWorker()
    await vi.waitFor(() => expect(started).toHaveLength(1))
    const first = (await openPdfDocument(bytes)) as unknown as Task
    expect(first.worker.id).toBe(1)
    // Open at the same time, a second document starts a worker of its own.
    const second = (await openPdfDocument(bytes)) as unknown as Task
    expect(second.worker.id).toBe(2)
    await closePdfDocument(first as never)
    await closePdfDocument(second as never)
    // One waits for the next document; the other ended.
    expect(started.map((worker) => worker.destroyed)).toEqual([false, true])
    const third = (await openPdfDocument(bytes)) as unknown as Task
    expect(third.worker.id).toBe(1)
    expect(started).toHaveLength(2)
  })

  it("opens the document that replaces another on the worker the other leaves, while it still ends there", async () => {
    const { closePdfDocument, openPdfDocument, preparePdfWorker } = await import("./loadPdfJs")
    const shown = (await openPdfDocument(bytes)) as unknown as Task
    preparePdfWorker()
    await vi.waitFor(() => expect(started).toHaveLength(2))
    const ending = closePdfDocument(shown as never)
    const next = (await openPdfDocument(bytes)) as unknown as Task
    await ending
    // The worker that ran a document is kept over one only started.
    expect(next.worker).toBe(shown.worker)
    expect(started.map((worker) => worker.destroyed)).toEqual([false, true])
  })

  it("ends the worker of a document whose end failed, and starts the next document on a new one", async () => {
    const { closePdfDocument, openPdfDocument } = await import("./loadPdfJs")
    const first = (await openPdfDocument(bytes)) as unknown as Task
    failEnd.add(first.worker)
    await closePdfDocument(first as never)
    expect(first.worker.destroyed).toBe(true)
    const next = (await openPdfDocument(bytes)) as unknown as Task
    expect(next.worker).not.toBe(first.worker)
  })
})

describe("a stored PDF opened ahead of its reader", () => {
  it("is read once and taken by its reader; one no reader takes ends after a while", async () => {
    vi.useFakeTimers()
    try {
      const { openStoredPdf, openStoredPdfAhead } = await import("./loadPdfJs")
      const reads: string[] = []
      const library = { readPdf: async (path: string) => (reads.push(path), bytes) }
      openStoredPdfAhead("/store/a.pdf", library as never)
      openStoredPdfAhead("/store/a.pdf", library as never)
      const taken = (await openStoredPdf("/store/a.pdf", library as never)) as unknown as Task
      expect(reads).toEqual(["/store/a.pdf"])
      // Taken once: another reader of the same file reads it again.
      const again = (await openStoredPdf("/store/a.pdf", library as never)) as unknown as Task
      expect(again.worker).not.toBe(taken.worker)
      expect(reads).toEqual(["/store/a.pdf", "/store/a.pdf"])

      openStoredPdfAhead("/store/b.pdf", library as never)
      await vi.advanceTimersByTimeAsync(6000)
      await openStoredPdf("/store/b.pdf", library as never)
      expect(reads.filter((path) => path === "/store/b.pdf")).toHaveLength(2)
    } finally {
      vi.useRealTimers()
    }
  })
})
