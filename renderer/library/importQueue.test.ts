import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import type { EngineJob, EngineRecord } from "../core/engine/engineClient"
import {
  createImportQueue,
  IMPORT_AUTO_DISMISS_MS,
  IMPORT_JOB_POLL_MS,
  type ImportEngine,
  type ImportEntries,
  type ImportHost,
  type ImportQueue,
} from "./importQueue"
import { EncodedFile } from "../core/bridge/libraryBridge"
import { EngineError } from "../core/engine/engineError"

// A fake engine whose PDFs are identified by file name: "known*" is in the library, "nodoi*" has no DOI,
// "blank*" is unreadable. Indexing jobs stay where `jobs` puts them.
function fakeEngine() {
  const jobs = new Map<string, EngineJob>()
  const calls: string[] = []
  const engine = {
    capabilities: vi.fn(async () => ({ network_catalogs: true })),
    references: {
      importFile: vi.fn(async (file: Blob, _format: string) => {
        const content = await file.text()
        calls.push(`import ${content}`)
        if (content === "empty") throw new Error("No references found in this file")
        const known = content.startsWith("known")
        const imported = [{ paper_id: `bib-${content}` }]
        return { added: known ? 0 : 1, already_in_library: known ? 1 : 0, imported, skipped_count: 0, skipped: [] }
      }),
      importPdf: vi.fn(async ({ file_path }: { file_path: string }) => {
        calls.push(`pdf ${file_path}`)
        const name = file_path.split("/").pop()!
        if (name === "Papers" || name.startsWith("gone")) throw new EngineError("http", "file not found", 404)
        if (name.endsWith(".docx")) throw new EngineError("http", "This file is not a PDF", 422)
        if (name.startsWith("blank")) return { paper: null, already_in_library: false }
        const doi = name.startsWith("nodoi") ? null : "10.1/" + name
        // A "listed" paper came from a reference list: known, without a PDF.
        const known = name.startsWith("known") || name.startsWith("listed")
        const pdf_status = name.startsWith("known") ? "stored" : name.startsWith("listed") ? "missing" : undefined
        return { paper: { paper_id: `p-${name}`, doi, pdf_status }, already_in_library: known }
      }),
      remove: vi.fn(async (id: string) => void calls.push(`remove ${id}`)),
      citations: vi.fn(async (id: string) => (id.includes("cited") ? [{ title: "x" }] : [])),
      fetchCitations: vi.fn(async (id: string) => void calls.push(`fetch ${id}`)),
    },
    indexing: {
      paper: vi.fn(async ({ paper_id }: { paper_id: string }) => {
        const job = { id: `job-${paper_id}`, status: "queued", detail: null }
        jobs.set(job.id, job)
        return job
      }),
    },
    jobs: { get: vi.fn(async (id: string) => ({ ...jobs.get(id)! })) },
  }
  return { engine, jobs, calls }
}

function fakeHost(paths = new Map<File, string>()) {
  return {
    pathForFile: (file: File) => paths.get(file) ?? "",
    storePdf: vi.fn(async (paperId: string, source: string) => ({
      path: `/store/${paperId}/${source.split("/").pop()}`,
    })),
    removePdfs: vi.fn(async () => null),
    // What the shell answers for a dropped path: the folder "Papers" and the file "gone.pdf" are unreadable.
    readDroppedFile: vi.fn(async (path: string) => {
      if (path.endsWith("/Papers")) throw "file is not readable as a dropped import"
      if (path.endsWith("/gone.pdf")) throw "file not found"
      return new ArrayBuffer(0)
    }),
  }
}

let fake: ReturnType<typeof fakeEngine>
let host: ReturnType<typeof fakeHost>
let queue: ImportQueue
let changed: string[]

function makeQueue(engine: ImportEngine | null = fake.engine as unknown as ImportEngine) {
  changed = []
  queue = createImportQueue({
    engine: () => engine,
    host: () => host as unknown as ImportHost,
    paperChanged: (id) => changed.push(id),
  })
  return queue
}

const settle = () => vi.advanceTimersByTimeAsync(0)
const statuses = () => queue.get().tasks.map((t) => [t.name, t.status, t.detail])

beforeEach(() => {
  vi.useFakeTimers()
  fake = fakeEngine()
  host = fakeHost()
  vi.spyOn(console, "error").mockImplementation(() => {})
})
afterEach(() => {
  queue?.dispose()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe("importing", () => {
  it("imports one file at a time in arrival order, a dropped PDF through its recorded path", async () => {
    const dropped = new File([], "b.pdf")
    host = fakeHost(new Map([[dropped, "/drop/b.pdf"]]))
    makeQueue()
    queue.start([new File(["refs"], "refs.BIB"), "/home/a.pdf", dropped])
    expect(queue.get().tasks.map((t) => [t.id, t.ext])).toEqual([
      ["imp_1", "bib"],
      ["imp_2", "pdf"],
      ["imp_3", "pdf"],
    ])
    await settle()
    expect(fake.calls.slice(0, 3)).toEqual(["import refs", "pdf /home/a.pdf", "pdf /drop/b.pdf"])
    expect(fake.engine.references.importFile.mock.calls[0][1]).toBe("bibtex")
    expect(host.storePdf.mock.calls).toEqual([
      ["p-a.pdf", "/home/a.pdf"],
      ["p-b.pdf", "/drop/b.pdf"],
    ])
    expect(fake.engine.indexing.paper).toHaveBeenCalledWith({
      paper_id: "p-b.pdf",
      file_path: "/store/p-b.pdf/b.pdf",
      background: true,
    })
    expect(statuses()).toEqual([
      ["refs.BIB", "ready", "1 added"],
      ["a.pdf", "indexing", null],
      ["b.pdf", "indexing", null],
    ])
    expect(queue.get().counts).toEqual({ importing: 0, indexing: 2, ready: 1, failed: 0, duplicate: 0 })
    expect(queue.get().version).toBe(3)
  })

  const failing = (what: "storePdf" | "index") => () => {
    if (what === "storePdf") host.storePdf.mockRejectedValue(new Error("No space left on device"))
    else fake.engine.indexing.paper.mockRejectedValue(new Error("file is outside the PDF store"))
  }
  // The desktop host rejects with its error text, not an Error.
  const hostText = () =>
    host.storePdf.mockRejectedValue("cannot create library folder: Permission denied (os error 13)")
  it.each([
    ["a list whose entries are all known", new File(["known"], "k.ris"), null, "duplicate", "1 already in library"],
    ["a list the engine cannot read", new File(["empty"], "e.txt"), null, "failed", "No references found in this file"],
    ["a path to a reference list", "/home/refs.bib", null, "failed", "Unsupported file"],
    ["a chosen PDF without a recorded path", new File([], "picked.pdf"), null, "failed", "Couldn’t read the file path"],
    ["an unreadable PDF", "/x/blank.pdf", null, "failed", "Couldn’t identify this PDF"],
    ["a PDF already in the library", "/x/known.pdf", null, "duplicate", "Already in library"],
    ["the PDF of a paper a list brought", "/x/listed.pdf", null, "indexing", null],
    ["a PDF without a DOI", "/x/nodoi.pdf", null, "indexing", "No DOI — review later"],
    ["a PDF that cannot be stored", "/x/a.pdf", failing("storePdf"), "failed", "No space left on device"],
    ["a PDF whose indexing cannot start", "/x/a.pdf", failing("index"), "failed", "file is outside the PDF store"],
    [
      "a PDF the host cannot store",
      "/x/a.pdf",
      hostText,
      "failed",
      "cannot create library folder: Permission denied (os error 13)",
    ],
  ])("%s", async (_, item, arrange, status, detail) => {
    arrange?.()
    makeQueue()
    queue.start([item])
    await settle()
    expect(queue.get().tasks[0]).toMatchObject({ status, detail })
  })

  it.each([
    ["a dropped folder", "/drop/Papers", true, "file is not readable as a dropped import"],
    ["a dropped PDF deleted since", "/drop/gone.pdf", true, "file not found"],
    ["a picked PDF deleted since", "/home/gone.pdf", false, "file not found"],
    ["a dropped file that is no PDF", "/drop/notes.docx", false, "This file is not a PDF"],
  ])("%s the engine refuses fails with the shell's reason when it has one", async (_, path, asked, detail) => {
    const dropped = new File([], path.split("/").pop()!)
    host = fakeHost(new Map([[dropped, path]]))
    makeQueue()
    queue.start([path.startsWith("/drop/") ? dropped : path])
    await settle()
    expect(queue.get().tasks[0]).toMatchObject({ status: "failed", detail })
    expect(host.readDroppedFile.mock.calls).toEqual(asked ? [[path]] : [])
    expect(host.storePdf).not.toHaveBeenCalled()
  })

  const skippedLines = ["line 9: the entry has no closing brace", "line 20: @set groups entries; it is not a work"]
  const noEnd = 'line 4: the record has no "ER  -" line (read anyway)'
  const none = { skipped_count: 0, skipped: [], warnings: [] }
  it.each<[string, EngineRecord, string, string, ImportEntries]>([
    [
      "new, known and skipped entries",
      { added: 2, already_in_library: 1, skipped_count: 2, skipped: skippedLines, warnings: [] },
      "ready",
      "2 added · 1 already in library",
      { added: 2, merged: 0, known: 1, repeated: 0, skipped: 2, reasons: skippedLines, warnings: [], renamed: [], repeats: [] },
    ],
    [
      "more skipped entries than the reasons listed",
      { added: 1, already_in_library: 0, skipped_count: 1500, skipped: ["line 1: no key"], warnings: [] },
      "ready",
      "1 added",
      { added: 1, merged: 0, known: 0, repeated: 0, skipped: 1500, reasons: ["line 1: no key"], warnings: [], renamed: [], repeats: [] },
    ],
    [
      "nothing new",
      { added: 0, already_in_library: 5, ...none },
      "duplicate",
      "5 already in library",
      { added: 0, merged: 0, known: 5, repeated: 0, skipped: 0, reasons: [], warnings: [], renamed: [], repeats: [] },
    ],
    [
      "entries merged into the papers of the same works",
      { added: 3, merged: 2, already_in_library: 1, ...none },
      "ready",
      "3 added · 2 merged · 1 already in library",
      { added: 3, merged: 2, known: 1, repeated: 0, skipped: 0, reasons: [], warnings: [], renamed: [], repeats: [] },
    ],
    [
      "only merged entries",
      { added: 0, merged: 4, already_in_library: 0, ...none },
      "ready",
      "4 merged",
      { added: 0, merged: 4, known: 0, repeated: 0, skipped: 0, reasons: [], warnings: [], renamed: [], repeats: [] },
    ],
    [
      "a file that repeats its own entries, into an empty library",
      { added: 2, already_in_library: 0, duplicates_in_file: 333, ...none },
      "ready",
      "2 added · 333 duplicates in the file",
      { added: 2, merged: 0, known: 0, repeated: 333, skipped: 0, reasons: [], warnings: [], renamed: [], repeats: [] },
    ],
    [
      "a new paper whose key in the file another paper had",
      {
        added: 1,
        already_in_library: 0,
        ...none,
        imported: [{ paper_id: "p2", citekey: "smith2020graph", file_key: "smith2020", duplicate: false }],
      },
      "ready",
      "1 added",
      {
        added: 1,
        merged: 0,
        known: 0,
        repeated: 0,
        skipped: 0,
        reasons: [],
        warnings: [],
        renamed: [{ fileKey: "smith2020", citekey: "smith2020graph" }],
        repeats: [],
      },
    ],
    [
      "a key the file repeats",
      {
        added: 1,
        merged: 1,
        already_in_library: 0,
        duplicates_in_file: 1,
        ...none,
        imported: [
          { paper_id: "p1", citekey: "dempster1977maximum", duplicate: false },
          { paper_id: "p1", citekey: "dempster1977maximum", duplicate: true, repeated_key: "dempster1977maximum" },
          { paper_id: "p1", citekey: "dempster1977maximum", duplicate: true, repeated_key: "dempster1977maximum" },
        ],
      },
      "ready",
      "1 added · 1 merged · 1 duplicate in the file",
      {
        added: 1,
        merged: 1,
        known: 0,
        repeated: 1,
        skipped: 0,
        reasons: [],
        warnings: [],
        renamed: [],
        repeats: [{ key: "dempster1977maximum", times: 3 }],
      },
    ],
    [
      "entries read anyway",
      { added: 1, already_in_library: 0, ...none, warnings: [noEnd] },
      "ready",
      "1 added",
      { added: 1, merged: 0, known: 0, repeated: 0, skipped: 0, reasons: [], warnings: [noEnd], renamed: [], repeats: [] },
    ],
  ])("a list says per file what was added, known and skipped: %s", async (_, reply, status, detail, entries) => {
    fake.engine.references.importFile.mockResolvedValueOnce(reply as never)
    makeQueue()
    queue.start([new File(["refs"], "refs.bib")])
    await settle()
    expect(queue.get().tasks[0]).toMatchObject({ status, detail, entries })
  })

  it("tells the viewers of a paper an entry was merged into, and of no other paper", async () => {
    const imported = [
      { paper_id: "p-new" },
      { paper_id: "p-known", duplicate: true },
      { paper_id: "p-merged", duplicate: true, merged: true },
    ]
    const reply = { added: 1, merged: 1, already_in_library: 1, imported }
    fake.engine.references.importFile.mockResolvedValueOnce(reply as never)
    makeQueue()
    queue.start([new File(["refs"], "refs.bib")])
    await settle()
    expect(changed).toEqual(["p-merged"])
  })

  it("sends a list's own bytes, so the engine can read a Latin-1 file's accents", async () => {
    makeQueue()
    const latin = new File([new Uint8Array([0x47, 0xf6, 0x64, 0x65, 0x6c])], "g.bib") // "Gödel" in Latin-1
    queue.start([latin])
    await settle()
    expect(fake.engine.references.importFile).toHaveBeenCalledWith(latin, "bibtex", "g.bib")
  })

  it("without an engine every task fails, and an empty list adds nothing", async () => {
    makeQueue(null)
    queue.start([])
    expect(queue.get().tasks).toEqual([])
    queue.start(["/x/a.pdf", new File(["x"], "x.bib")])
    await settle()
    expect(statuses()).toEqual([
      ["a.pdf", "failed", "The engine isn’t ready"],
      ["x.bib", "failed", "The engine isn’t ready"],
    ])
  })

  it("checks the cited works of new papers once the run has drained, fetching only missing ones", async () => {
    makeQueue()
    queue.start([new File(["cited"], "c.bib"), "/x/a.pdf", "/x/known.pdf"])
    await settle()
    expect(fake.engine.references.citations.mock.calls.map(([id]) => id)).toEqual(["bib-cited", "p-a.pdf"])
    expect(fake.engine.references.fetchCitations.mock.calls).toEqual([["p-a.pdf"]])
  })

  it.each([
    ["the catalogues are off", () => fake.engine.capabilities.mockResolvedValue({ network_catalogs: false }), 0],
    [
      "the catalogues cannot be reached",
      () =>
        fake.engine.references.fetchCitations.mockRejectedValue(
          new EngineError("http", "could not reach OpenAlex", 503),
        ),
      1,
    ],
  ])("asks for no cited works once %s", async (_, arrange, fetched) => {
    arrange()
    makeQueue()
    queue.start(["/x/a.pdf", "/x/b.pdf", "/x/c.pdf"])
    await settle()
    expect(fake.engine.references.fetchCitations).toHaveBeenCalledTimes(fetched)
  })

  it("sends a list the shell read as the bytes its Base64 holds", async () => {
    makeQueue()
    const bytes = new Uint8Array(300000).map((_, index) => index % 251) // Past one decoding step.
    queue.start([new EncodedFile(btoa(Array.from(bytes, (byte) => String.fromCharCode(byte)).join("")), "x.bib")])
    await settle()
    const [sent, format] = fake.engine.references.importFile.mock.calls[0]
    expect(format).toBe("bibtex")
    expect(new Uint8Array(await sent.arrayBuffer())).toEqual(bytes)
  })
})

describe("indexing jobs", () => {
  it("polls every second until the job ends, then marks the task and tells the paper's viewers", async () => {
    makeQueue()
    queue.start(["/x/nodoi.pdf", "/x/b.pdf"])
    await settle()
    const versionWhileIndexing = queue.get().version
    fake.jobs.set("job-p-nodoi.pdf", { id: "job-p-nodoi.pdf", status: "completed", detail: "Indexed 3 pages" })
    fake.jobs.set("job-p-b.pdf", { id: "job-p-b.pdf", status: "running", detail: null })
    await vi.advanceTimersByTimeAsync(IMPORT_JOB_POLL_MS)
    expect(statuses()).toEqual([
      ["nodoi.pdf", "ready", "No DOI — review later"],
      ["b.pdf", "indexing", null],
    ])
    expect(changed).toEqual(["p-nodoi.pdf"])
    expect(queue.get().version).toBe(versionWhileIndexing + 1)

    fake.jobs.set("job-p-b.pdf", { id: "job-p-b.pdf", status: "cancelled", detail: null })
    await vi.advanceTimersByTimeAsync(IMPORT_JOB_POLL_MS)
    expect(statuses()[1]).toEqual(["b.pdf", "failed", "Indexing failed"])

    const polls = fake.engine.jobs.get.mock.calls.length
    await vi.advanceTimersByTimeAsync(5 * IMPORT_JOB_POLL_MS)
    expect(fake.engine.jobs.get.mock.calls.length).toBe(polls)
  })

  it("keeps polling through failed requests", async () => {
    makeQueue()
    queue.start(["/x/a.pdf"])
    await settle()
    fake.engine.jobs.get.mockRejectedValueOnce(new Error("engine unreachable"))
    await vi.advanceTimersByTimeAsync(IMPORT_JOB_POLL_MS)
    fake.jobs.set("job-p-a.pdf", { id: "job-p-a.pdf", status: "failed", detail: "the PDF could not be read: bad xref" })
    await vi.advanceTimersByTimeAsync(IMPORT_JOB_POLL_MS)
    expect(statuses()).toEqual([["a.pdf", "failed", "the PDF could not be read: bad xref"]])
  })

  it("a PDF whose text search cannot use ends ready with the engine's words, and is no search-ready PDF", async () => {
    makeQueue()
    queue.start(["/x/scan.pdf"])
    await settle()
    const detail = "No text found in this PDF (scanned?)"
    fake.jobs.set("job-p-scan.pdf", { id: "job-p-scan.pdf", status: "completed", detail, text_status: "none" })
    await vi.advanceTimersByTimeAsync(IMPORT_JOB_POLL_MS)
    expect(queue.get().tasks[0]).toMatchObject({ status: "ready", detail, unsearchable: true })
  })

  it.each([
    ["a running job is followed", { status: "running" }, "indexing", null, []],
    ["a finished job is ready at once", { status: "completed" }, "ready", null, ["p9"]],
    ["a failed job keeps its reason", { status: "failed", detail: "No text" }, "failed", "No text", ["p9"]],
  ])("tracking a job started elsewhere: %s", (_, job, status, detail, told) => {
    makeQueue()
    queue.trackIndex({ id: "j9", detail: null, ...job }, "p9", "")
    expect(queue.get().tasks).toEqual([
      { id: "imp_1", name: "p9", ext: "pdf", status, detail, paperId: "p9", jobId: "j9" },
    ])
    expect(changed).toEqual(told)
  })
})

describe("cancelling", () => {
  it("a queued task is never imported", async () => {
    makeQueue()
    queue.start(["/x/a.pdf", "/x/b.pdf"])
    queue.cancel("imp_2")
    expect(statuses()[1]).toEqual(["b.pdf", "cancelled", null])
    await settle()
    expect(fake.engine.references.importPdf.mock.calls).toEqual([[{ file_path: "/x/a.pdf" }]])
  })

  it.each([
    ["a new paper is removed again with its stored PDFs", "/x/a.pdf", ["remove p-a.pdf"], [["p-a.pdf"]]],
    ["a paper already in the library stays", "/x/known.pdf", [], []],
  ])("during the PDF import: %s", async (_, path, removed, removedPdfs) => {
    makeQueue()
    let release!: () => void
    const importPdf = fake.engine.references.importPdf.getMockImplementation()!
    fake.engine.references.importPdf.mockImplementationOnce(async (body) => {
      await new Promise<void>((resolve) => (release = resolve))
      return importPdf(body)
    })
    queue.start([path])
    await settle()
    queue.cancel("imp_1")
    release()
    await settle()
    expect(statuses()).toEqual([[path.slice(3), "cancelled", null]])
    expect(fake.calls.filter((c) => c.startsWith("remove"))).toEqual(removed)
    expect(host.removePdfs.mock.calls).toEqual(removedPdfs)
    expect(host.storePdf).not.toHaveBeenCalled()
  })
})

describe("deleting papers", () => {
  it("a paper deleted while its PDF is analysed ends cancelled, and its job's end changes nothing", async () => {
    makeQueue()
    queue.start(["/x/a.pdf", "/x/b.pdf"])
    await settle()
    queue.papersDeleted(["p-a.pdf", "p-unknown"])
    expect(statuses()).toEqual([
      ["a.pdf", "cancelled", null],
      ["b.pdf", "indexing", null],
    ])
    fake.jobs.set("job-p-a.pdf", { id: "job-p-a.pdf", status: "failed", detail: "the file is no longer registered" })
    await vi.advanceTimersByTimeAsync(IMPORT_JOB_POLL_MS)
    expect(statuses()[0]).toEqual(["a.pdf", "cancelled", null])
    expect(queue.get().counts.failed).toBe(0)
  })
})

describe("auto-dismiss", () => {
  it("clears the list five seconds after the last PDF became ready", async () => {
    makeQueue()
    queue.start(["/x/a.pdf", "/x/b.pdf", "/x/c.pdf"])
    await settle()
    for (const name of ["a", "b"]) fake.jobs.set(`job-p-${name}.pdf`, { id: `job-p-${name}.pdf`, status: "completed" })
    await vi.advanceTimersByTimeAsync(IMPORT_JOB_POLL_MS)
    fake.jobs.set("job-p-c.pdf", { id: "job-p-c.pdf", status: "completed" })
    await vi.advanceTimersByTimeAsync(IMPORT_JOB_POLL_MS)
    await vi.advanceTimersByTimeAsync(IMPORT_AUTO_DISMISS_MS - 1)
    expect(queue.get().tasks).toHaveLength(3)
    await vi.advanceTimersByTimeAsync(1)
    expect(queue.get().tasks).toEqual([])
  })

  it("leaves a list with skipped entries until dismissed, so their reasons can be read", async () => {
    fake.engine.references.importFile.mockResolvedValueOnce({
      added: 1,
      already_in_library: 0,
      imported: [{ paper_id: "x" }],
      skipped_count: 1,
      skipped: ["line 3: no key"],
      warnings: [],
    } as never)
    makeQueue()
    queue.start([new File(["x"], "x.bib")])
    await settle()
    await vi.advanceTimersByTimeAsync(2 * IMPORT_AUTO_DISMISS_MS)
    expect(statuses()).toEqual([["x.bib", "ready", "1 added"]])
  })

  it.each([
    ["merged entries", { added: 1, merged: 1, already_in_library: 0 }],
    ["entries already in the library", { added: 4838, merged: 0, already_in_library: 1 }],
  ])("leaves a list with %s until dismissed", async (_, counts) => {
    fake.engine.references.importFile.mockResolvedValueOnce({ ...counts, imported: [], skipped_count: 0 } as never)
    makeQueue()
    queue.start([new File(["x"], "x.bib")])
    await settle()
    await vi.advanceTimersByTimeAsync(2 * IMPORT_AUTO_DISMISS_MS)
    expect(statuses()).toHaveLength(1)
  })

  it("leaves a list with a duplicate until dismissed, and dismiss keeps running tasks", async () => {
    makeQueue()
    queue.start([new File(["x"], "x.bib"), "/x/known.pdf", "/x/a.pdf"])
    await settle()
    await vi.advanceTimersByTimeAsync(2 * IMPORT_AUTO_DISMISS_MS)
    expect(statuses().map(([, status]) => status)).toEqual(["ready", "duplicate", "indexing"])
    queue.dismiss()
    expect(statuses()).toEqual([["a.pdf", "indexing", null]])
  })
})
