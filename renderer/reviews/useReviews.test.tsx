import { act, configure, renderHook, waitFor } from "@testing-library/react"
import type { ServerResponse } from "node:http"
import type { ReactNode } from "react"
import { afterEach, describe, expect, it } from "vitest"
import { EngineClient } from "../core/engine/engineClient"
import { ImportQueueProvider, useImportQueue } from "../library/ImportQueueProvider"
import { OPEN_READER_EVENT } from "../core/shell/readerTarget"
import { installFakeBridge, type FakeBridge } from "../test-support/fakeBridge"
import { startLoopbackServer, type LoopbackRequest, type LoopbackServer } from "../test-support/loopbackServer"
import { TestEngineProvider } from "../test-support/TestEngineProvider"
import type { EngineReview } from "./reviewRecords"
import { useReviews } from "./useReviews"

// Each wait spans a few loopback round trips, which a machine busy with builds can stretch past a second.
configure({ asyncUtilTimeout: 5000 })

type Send = (status: number, body?: unknown) => true
/// Answers first when it returns true; `answer` is the default engine's reply.
type Handler = (request: LoopbackRequest, send: Send, answer: () => void) => boolean | void

describe("useReviews", () => {
  let server: LoopbackServer
  let bridge: FakeBridge | undefined
  let rows: EngineReview[]
  let log: string[]
  afterEach(async () => {
    bridge?.uninstall()
    bridge = undefined
    await server?.close()
  })

  /// A small reviews engine over `rows`.
  async function engine(override: Handler = () => false) {
    rows = [
      { review_id: "r1", title: "Sparse attention", status: "doing", due_date: "2030-01-01", notes: "old notes" },
      { review_id: "r2", title: "Graph pooling", status: "", venue_name: "ICML" },
    ]
    log = []
    server = await startLoopbackServer((request, response: ServerResponse) => {
      const send = (status: number, body?: unknown) => {
        response.writeHead(status, { "Content-Type": "application/json" })
        response.end(body === undefined ? "" : JSON.stringify(body))
        return true as const
      }
      log.push(`${request.method} ${request.url}`)
      if (!override(request, send, () => answer(request, send))) answer(request, send)
    })
    return new EngineClient({ baseUrl: server.baseUrl, token: "t" })
  }

  function answer(request: LoopbackRequest, send: Send) {
    const path = request.url
    const id = decodeURIComponent(path.split("/")[3] ?? "")
    if (request.method === "GET" && path === "/v1/reviews") return send(200, { reviews: rows })
    if (request.method === "GET" && path.endsWith("/papers")) return send(200, { papers: [] })
    if (request.method === "POST" && path === "/v1/reviews") {
      const created = { review_id: "r3", notes: null, ...JSON.parse(request.body) }
      rows = [created, ...rows]
      return send(200, created)
    }
    if (request.method === "PATCH") {
      rows = rows.map((row) => (row.review_id === id ? { ...row, ...JSON.parse(request.body) } : row))
      return send(
        200,
        rows.find((row) => row.review_id === id),
      )
    }
    if (request.method === "POST" && path.endsWith("/papers"))
      return send(200, { paper_id: "p9", title: JSON.parse(request.body).title })
    if (request.method === "POST" && path === "/v1/index/paper") return send(200, { id: "job-1", status: "completed" })
    if (request.method === "GET" && path.startsWith("/v1/references/")) return send(200, { files: [] })
    send(404, { detail: "not found" })
  }

  const withQueue = (client: EngineClient | null, status?: "unreachable") =>
    function Wrapper({ children }: { children: ReactNode }) {
      return (
        <TestEngineProvider client={client} status={status}>
          <ImportQueueProvider>{children}</ImportQueueProvider>
        </TestEngineProvider>
      )
    }
  const mount = (client: EngineClient | null, status?: "unreachable") =>
    renderHook(() => ({ store: useReviews(), queue: useImportQueue() }), { wrapper: withQueue(client, status) })

  it("loads the reviews with the first category for a blank status, then each review's papers", async () => {
    const client = await engine((request, send) => {
      if (request.url === "/v1/reviews/r1/papers") return send(200, { papers: [{ paper_id: "p1", title: null }] })
      if (request.url === "/v1/reviews/r2/papers") return send(500, { detail: "boom" })
      return false
    })
    const { result } = mount(client)
    await waitFor(() => expect(result.current.store.papersByReview.r1).toHaveLength(1))
    expect(result.current.store.reviews.map((r) => [r.id, r.status])).toEqual([
      ["r1", "doing"],
      ["r2", "todo"],
    ])
    expect(result.current.store.papersByReview.r2).toEqual([])
    expect(result.current.store).toMatchObject({ loading: false, error: null })
  })

  it("shows why the list or a create failed", async () => {
    let failList = true
    const client = await engine((request, send) => {
      if (request.method === "GET" && request.url === "/v1/reviews" && failList)
        return send(500, { detail: "database is locked" })
      if (request.method === "POST" && request.url === "/v1/reviews") return send(400, { detail: "title is required" })
      return false
    })
    const { result } = mount(client)
    await waitFor(() => expect(result.current.store.error).toBe("database is locked"))
    expect(result.current.store.reviews).toEqual([])
    failList = false
    act(() => result.current.store.reload())
    await waitFor(() => expect(result.current.store.reviews).toHaveLength(2))
    let created: unknown = "unset"
    await act(async () => {
      created = await result.current.store.create({ title: "x", venueName: "", dueDate: "" })
    })
    expect(created).toBeNull()
    expect(result.current.store.error).toBe("title is required")
  })

  it("reports an unreachable engine without a client", () => {
    const { result } = mount(null, "unreachable")
    expect(result.current.store).toMatchObject({ reviews: [], loading: false, error: "Local engine not reachable" })
  })

  it("creates a review and attaches its PDF in order: import, store, index, then the import tray", async () => {
    const client = await engine()
    bridge = installFakeBridge({
      library_store_pdf: (args) => {
        log.push(`store ${args.paperId} ${args.sourcePath}`)
        return { path: "/store/p9/paper.pdf" }
      },
    })
    const { result } = mount(client)
    await waitFor(() => expect(result.current.store.reviews).toHaveLength(2))
    log = []
    await act(async () => {
      const review = await result.current.store.create({
        title: "  Diffusion  ",
        venueName: " ",
        dueDate: "",
        pdfPath: "/home/u/sub.pdf",
      })
      expect(review).toMatchObject({ id: "r3", title: "Diffusion", status: "todo" })
    })
    await waitFor(() => expect(result.current.queue.tasks.some((task) => task.paperId === "p9")).toBe(true))
    expect(JSON.parse(server.requests.find((r) => r.url === "/v1/reviews" && r.method === "POST")!.body)).toEqual({
      title: "Diffusion",
      venue_id: null,
      venue_name: null,
      status: "todo",
      due_date: null,
    })
    // Reads the list started on mount may land in between on a slow machine; the order of the writes is the point.
    expect(log.filter((entry) => !entry.startsWith("GET ")).slice(0, 4)).toEqual([
      "POST /v1/reviews",
      "POST /v1/reviews/r3/papers",
      "store p9 /home/u/sub.pdf",
      "POST /v1/index/paper",
    ])
    const index = server.requests.find((r) => r.url === "/v1/index/paper")!
    expect(JSON.parse(index.body)).toEqual({ paper_id: "p9", file_path: "/store/p9/paper.pdf", background: true })
    // The tray says where the PDF went: not the library.
    expect(result.current.queue.tasks.find((task) => task.paperId === "p9")).toMatchObject({
      jobId: "job-1",
      name: "Diffusion",
      detail: "Attached to the review",
    })
    const paperImport = server.requests.find((r) => r.url === "/v1/reviews/r3/papers" && r.method === "POST")!
    expect(JSON.parse(paperImport.body)).toEqual({ file_path: "/home/u/sub.pdf", title: "Diffusion" })
  })

  it("keeps an imported paper listed when the host cannot store it, and says why", async () => {
    const client = await engine()
    bridge = installFakeBridge({
      library_store_pdf: () => {
        throw "disk full"
      },
    })
    const { result } = mount(client)
    await waitFor(() => expect(result.current.store.reviews).toHaveLength(2))
    let attached: boolean | undefined
    await act(async () => {
      attached = await result.current.store.attachPdf("r1", "/tmp/a.pdf", "Sparse attention")
    })
    expect(attached).toBe(false)
    expect(result.current.store.attachError).toBe("disk full")
    expect(result.current.store.attachingReviewId).toBeNull()
    expect(result.current.store.papersByReview.r1).toEqual([{ paper_id: "p9", title: "Sparse attention" }])
    expect(log).not.toContain("POST /v1/index/paper")
  })

  it.each([
    ["no PDF storage", {}, "attachPdf", "PDF storage is not available"],
    ["no PDF picker", {}, "attachFromPicker", "PDF picker is not available"],
  ] as const)("says so when the host has %s", async (_, answers, member, text) => {
    const client = await engine()
    bridge = installFakeBridge(answers)
    delete (bridge.bridge.library as Partial<typeof bridge.bridge.library>).storePdf
    delete (bridge.bridge.library as Partial<typeof bridge.bridge.library>).pickPdfs
    const { result } = mount(client)
    await waitFor(() => expect(result.current.store.reviews).toHaveLength(2))
    await act(async () => {
      expect(await result.current.store[member]("r1", "/tmp/a.pdf")).toBe(false)
    })
    expect(result.current.store.attachError).toBe(text)
  })

  it("opens a paper once indexed, and says it is still being indexed before", async () => {
    let files: unknown[] = []
    const client = await engine((request, send) => {
      if (request.url === "/v1/references/p1") return send(200, { files })
      return false
    })
    const { result } = mount(client)
    await waitFor(() => expect(result.current.store.reviews).toHaveLength(2))
    const opened: unknown[] = []
    const onOpen = (event: Event) => opened.push((event as CustomEvent).detail)
    window.addEventListener(OPEN_READER_EVENT, onOpen)
    try {
      await act(async () => {
        expect(await result.current.store.openPaper({ paper_id: "p1", title: "Sub" })).toBe(false)
      })
      expect(result.current.store.attachError).toBe("PDF is still being indexed")
      files = [{ path: "/store/p1/sub.pdf" }]
      await act(async () => {
        expect(await result.current.store.openPaper({ paper_id: "p1", title: "Sub" })).toBe(true)
      })
      expect(opened).toEqual([{ filePath: "/store/p1/sub.pdf", title: "Sub", paperId: "p1", review: true }])
    } finally {
      window.removeEventListener(OPEN_READER_EVENT, onOpen)
    }
  })

  it("shows a status or due-date change at once and takes the engine's list back when refused", async () => {
    let refuse = false
    const client = await engine((request, send) => {
      if (request.method === "PATCH" && refuse) return send(500, { detail: "disk full" })
      return false
    })
    const { result } = mount(client)
    await waitFor(() => expect(result.current.store.reviews).toHaveLength(2))
    await act(() => result.current.store.clearDueDate("r1"))
    expect(JSON.parse(server.requests.find((r) => r.method === "PATCH")!.body)).toEqual({ due_date: null })
    expect(result.current.store.reviews[0].dueDate).toBeUndefined()
    refuse = true
    let done!: Promise<void>
    act(() => {
      done = result.current.store.setStatus("r1", "done")
    })
    expect(result.current.store.reviews[0].status).toBe("done")
    await act(() => done)
    await waitFor(() => expect(result.current.store.reviews[0].status).toBe("doing"))
    const before = server.requests.length
    await act(() => result.current.store.setDueDate("r1", ""))
    expect(server.requests.length).toBe(before)
  })

  it("sends notes saves for one review one at a time, in the order typed", async () => {
    const held: (() => void)[] = []
    const client = await engine((request, _, answer) => {
      if (request.method !== "PATCH") return false
      held.push(answer)
      return true
    })
    const { result } = mount(client)
    await waitFor(() => expect(result.current.store.reviews).toHaveLength(2))
    const saves: Promise<void>[] = []
    act(() => {
      saves.push(result.current.store.setMemo("r1", "first"))
      saves.push(result.current.store.setMemo("r1", "first and more"))
    })
    expect(result.current.store.reviews[0].memo).toBe("first and more")
    await waitFor(() => expect(held).toHaveLength(1))
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect(held).toHaveLength(1) // The second waits for the first.
    act(() => held[0]())
    await waitFor(() => expect(held).toHaveLength(2))
    act(() => held[1]())
    await act(() => Promise.all(saves))
    const bodies = server.requests.filter((r) => r.method === "PATCH").map((r) => JSON.parse(r.body))
    expect(bodies).toEqual([{ notes: "first" }, { notes: "first and more" }])
    expect(result.current.store.unsavedNotes).toEqual({})
    expect(result.current.store.reviews[0].memo).toBe("first and more")
  })

  it("keeps notes the engine refused shown and unsaved, even across a reload", async () => {
    const client = await engine((request, send) => {
      if (request.method === "PATCH") return send(500, { detail: "disk full" })
      return false
    })
    const { result } = mount(client)
    await waitFor(() => expect(result.current.store.reviews).toHaveLength(2))
    await act(async () => {
      await expect(result.current.store.setMemo("r1", "typed")).rejects.toThrow("disk full")
    })
    expect(result.current.store.unsavedNotes.r1).toEqual({ text: "typed", error: "disk full" })
    act(() => result.current.store.reload())
    await waitFor(() => expect(result.current.store.loading).toBe(false))
    expect(result.current.store.reviews[0].memo).toBe("typed")
  })

  it("sends notes that no engine took, the engine being away, to the engine that comes back", async () => {
    const connection: { client: EngineClient | null } = { client: await engine() }
    const { result, rerender } = renderHook(() => useReviews(), {
      wrapper: ({ children }: { children: ReactNode }) => (
        <TestEngineProvider client={connection.client}>
          <ImportQueueProvider>{children}</ImportQueueProvider>
        </TestEngineProvider>
      ),
    })
    await waitFor(() => expect(result.current.reviews).toHaveLength(2))
    connection.client = null
    rerender()
    await act(async () => {
      await expect(result.current.setMemo("r1", "typed while away")).rejects.toThrow("Engine is not connected")
    })
    connection.client = new EngineClient({ baseUrl: server.baseUrl, token: "t" })
    rerender()
    await waitFor(() => expect(rows.find((row) => row.review_id === "r1")?.notes).toBe("typed while away"))
    await waitFor(() => expect(result.current.unsavedNotes.r1).toBeUndefined())
  })
})
