import { act, renderHook, waitFor } from "@testing-library/react"
import type { ReactNode } from "react"
import { afterEach, describe, expect, it } from "vitest"
import { EngineClient } from "../core/engine/engineClient"
import { startLoopbackServer, type LoopbackServer } from "../test-support/loopbackServer"
import { TestEngineProvider } from "../test-support/TestEngineProvider"
import {
  toManuscript,
  upsertEngineManuscript,
  applyManuscriptsChange,
  venueLinkBody,
  type EngineManuscript,
} from "./manuscriptRecords"
import { cachedManuscriptList, useManuscripts } from "./useManuscripts"

const record = (id: string, extra: Partial<EngineManuscript> = {}): EngineManuscript => ({
  manuscript_id: id,
  title: id,
  ...extra,
})

describe("toManuscript", () => {
  it.each([
    ["a blank status takes the default", record("m", { status: "  " }), { status: "drafting" }],
    ["a status with a trailing blank is kept", record("m", { status: "submitted " }), { status: "submitted " }],
    ["a venue id without a name gives no venue", record("m", { venue_id: "v1", venue_name: "" }), { venue: undefined }],
    ["a capitalised source gives none", record("m", { deadline_source: "Venue" }), { deadlineSource: undefined }],
    ["nulls read as absent", record("m", { root: null, deadline: null }), { root: undefined, deadline: undefined }],
    [
      "a named venue keeps its id",
      record("m", { venue_id: "v1", venue_name: "ACL" }),
      { venue: { id: "v1", name: "ACL" } },
    ],
  ])("%s", (_, engine, expected) => expect(toManuscript(engine, "drafting")).toMatchObject(expected))
})

describe("list edits", () => {
  const list = [record("a"), record("b")]
  it("upserts a new record first and a held one in place", () => {
    expect(upsertEngineManuscript(list, record("c")).map((m) => m.manuscript_id)).toEqual(["c", "a", "b"])
    expect(upsertEngineManuscript(list, record("b", { title: "B2" }))).toEqual([
      record("a"),
      record("b", { title: "B2" }),
    ])
  })
  it("ignores the removal of an id it does not hold", () => {
    expect(applyManuscriptsChange(list, { kind: "remove", id: "z" })).toEqual(list)
  })
  it("sends no deadline keys for a blank link deadline", () => {
    expect(venueLinkBody({ name: "ACL", deadline: "  " })).toEqual({ venue_id: null, venue_name: "ACL" })
    expect(venueLinkBody({ id: "v", name: "ACL", deadline: "2030-01-01" })).toEqual({
      venue_id: "v",
      venue_name: "ACL",
      deadline: "2030-01-01",
      deadline_source: "venue",
      deadline_source_url: null,
    })
  })
})

describe("useManuscripts", () => {
  let server: LoopbackServer
  let rows: EngineManuscript[]
  let failPatch = false
  afterEach(() => server?.close())

  async function engine() {
    rows = [record("m1", { status: "drafting", root: "/p/one" }), record("m2", { status: "submitted" })]
    server = await startLoopbackServer((request, response) => {
      const send = (status: number, body?: unknown) => {
        response.writeHead(status, { "Content-Type": "application/json" })
        response.end(body === undefined ? "" : JSON.stringify(body))
      }
      const id = request.url.split("/")[3]
      if (request.method === "GET") return send(200, { manuscripts: rows })
      if (request.method === "PATCH") {
        if (failPatch) return send(500, { detail: "disk full" })
        rows = rows.map((row) => (row.manuscript_id === id ? { ...row, ...JSON.parse(request.body) } : row))
        return send(
          200,
          rows.find((row) => row.manuscript_id === id),
        )
      }
      if (request.method === "DELETE") {
        rows = rows.filter((row) => row.manuscript_id !== id)
        return send(204)
      }
      send(404, { detail: "not found" })
    })
    return new EngineClient({ baseUrl: server.baseUrl, token: "t" })
  }

  const wrapperFor =
    (client: EngineClient | null, status?: "unreachable") =>
    ({ children }: { children: ReactNode }) => (
      <TestEngineProvider client={client} status={status}>
        {children}
      </TestEngineProvider>
    )

  it("keeps two stores on one client in step, and a later store starts from the cache", async () => {
    const client = await engine()
    const first = renderHook(() => useManuscripts(), { wrapper: wrapperFor(client) })
    const second = renderHook(() => useManuscripts(), { wrapper: wrapperFor(client) })
    await waitFor(() => expect(second.result.current.manuscripts).toHaveLength(2))
    expect(first.result.current.loading).toBe(false)

    await act(() => first.result.current.linkVenue("m2", { name: "NeurIPS" }))
    expect(second.result.current.manuscripts[1].venue).toEqual({ id: undefined, name: "NeurIPS" })
    await act(() => second.result.current.remove("m1"))
    expect(first.result.current.manuscripts.map((m) => m.id)).toEqual(["m2"])

    const later = renderHook(() => useManuscripts(), { wrapper: wrapperFor(client) })
    expect(later.result.current.loading).toBe(false)
    expect(later.result.current.manuscripts.map((m) => m.id)).toEqual(["m2"])
    expect(cachedManuscriptList(client)?.map((m) => m.manuscript_id)).toEqual(["m2"])
  })

  it("shows a status change at once and fetches the list again when the engine refuses it", async () => {
    const client = await engine()
    const store = renderHook(() => useManuscripts(), { wrapper: wrapperFor(client) })
    await waitFor(() => expect(store.result.current.manuscripts).toHaveLength(2))
    failPatch = true
    let done!: Promise<void>
    act(() => {
      done = store.result.current.setStatus("m1", "accepted")
    })
    expect(store.result.current.manuscripts[0].status).toBe("accepted")
    await act(() => done)
    await waitFor(() => expect(store.result.current.manuscripts[0].status).toBe("drafting"))
    expect(store.result.current.error).toBeNull()
    failPatch = false
  })

  it("sends no request for an empty deadline and rejects other failed writes", async () => {
    const client = await engine()
    const store = renderHook(() => useManuscripts(), { wrapper: wrapperFor(client) })
    await waitFor(() => expect(store.result.current.manuscripts).toHaveLength(2))
    const before = server.requests.length
    await act(() => store.result.current.setDeadline("m1", ""))
    expect(server.requests.length).toBe(before)
    failPatch = true
    await expect(store.result.current.clearVenue("m1")).rejects.toThrow("disk full")
    failPatch = false
  })

  it("reports an unreachable engine without a client, and refuses writes rather than pretending they were made", async () => {
    const store = renderHook(() => useManuscripts(), { wrapper: wrapperFor(null, "unreachable") })
    expect(store.result.current).toMatchObject({ manuscripts: [], loading: false, error: "Local engine not reachable" })
    await expect(store.result.current.linkVenue("m1", { name: "ACL" })).rejects.toThrow("Local engine not reachable")
    await expect(store.result.current.setDeadline("m1", "2026-05-01")).rejects.toThrow("Local engine not reachable")
  })
})
