// @vitest-environment node
import type { ServerResponse } from "node:http"
import { afterAll, beforeAll, describe, expect, it } from "vitest"
import { startLoopbackServer, type LoopbackRequest, type LoopbackServer } from "../../test-support/loopbackServer"
import { EngineClient } from "./engineClient"
import { EngineError } from "./engineError"
import { EngineTransport } from "./engineTransport"

const SLOW_HEAD_LIMIT_MS = 1000

// Each path of the fake engine scripts one kind of reply.
const routes: Record<string, (response: ServerResponse, request: LoopbackRequest) => void> = {
  "/hang": () => {},
  "/slow-body": (response) => {
    response.writeHead(200, { "Content-Type": "application/json" })
    response.flushHeaders()
    // Later than the client's time-out, counted from when the head left.
    setTimeout(() => response.end('{"late":true}'), SLOW_HEAD_LIMIT_MS + 200)
  },
  "/no-content": (response) => {
    response.writeHead(204)
    response.end()
  },
  "/not-json": (response) => {
    response.writeHead(200, { "Content-Type": "text/plain" })
    response.end("hello")
  },
  "/detail-text": (response) => json(response, 404, { detail: "reference not found" }),
  "/detail-list": (response) => json(response, 422, { detail: ["title is required", "year must be a whole number"] }),
  "/detail-object": (response) => json(response, 400, { detail: { member: "title" } }),
  "/no-detail": (response) => json(response, 409, { message: "conflict" }),
  "/html": (response) => {
    response.writeHead(500, { "Content-Type": "text/html" })
    response.end("<html><body>boom</body></html>")
  },
}

function json(response: ServerResponse, status: number, body: unknown) {
  response.writeHead(status, { "Content-Type": "application/json" })
  response.end(JSON.stringify(body))
}

let server: LoopbackServer
const info = () => ({ baseUrl: server.baseUrl, token: "t0k3n" })
const lastRequest = () => server.requests[server.requests.length - 1]

beforeAll(async () => {
  server = await startLoopbackServer((request, response) => {
    const route = routes[request.url]
    if (route) return route(response, request)
    json(response, 200, { echo: request.url, references: [], ready: true })
  })
})
afterAll(() => server.close())

async function failure(promise: Promise<unknown>): Promise<EngineError> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  )
  expect(error).toBeInstanceOf(EngineError)
  return error as EngineError
}

describe("EngineTransport failures", () => {
  it("reports a caller's abort as aborted, even when the time-out has also passed", async () => {
    const transport = new EngineTransport(info())
    const early = new AbortController()
    early.abort()
    const error = await failure(transport.request("/hang", { signal: early.signal, timeoutMs: 0 }))
    expect([error.kind, error.message, error.name]).toEqual(["aborted", "request aborted", "EngineError"])

    const late = new AbortController()
    const pending = transport.request("/hang", { signal: late.signal })
    setTimeout(() => late.abort(), 20)
    expect((await failure(pending)).kind).toBe("aborted")
  })

  it("times out on a missing response head and names the path", async () => {
    const error = await failure(new EngineTransport(info()).request("/hang", { timeoutMs: 50 }))
    expect([error.kind, error.message, error.status]).toEqual(["timeout", "request to /hang timed out", undefined])
  })

  it("waits for a slow body once the head arrived in time", async () => {
    const pending = new EngineTransport(info()).request("/slow-body", { timeoutMs: SLOW_HEAD_LIMIT_MS })
    await expect(pending).resolves.toEqual({ late: true })
  })

  it("reports a closed port as unreachable with the network's message", async () => {
    const closed = await startLoopbackServer(() => {})
    await closed.close()
    const error = await failure(new EngineTransport({ baseUrl: closed.baseUrl, token: "x" }).request("/health"))
    expect(error.kind).toBe("unreachable")
    expect(error.message).not.toBe("")
  })

  it.each([
    ["a text detail", "/detail-text", 404, "reference not found"],
    ["a list detail joined with commas", "/detail-list", 422, "title is required,year must be a whole number"],
    ["an object detail in its default text form", "/detail-object", 400, "[object Object]"],
    ["JSON without detail: the status line", "/no-detail", 409, "409 Conflict"],
    ["an HTML body: the status line", "/html", 500, "500 Internal Server Error"],
  ])("turns a failed reply into kind http: %s", async (_, path, status, detail) => {
    const error = await failure(new EngineTransport(info()).request(path))
    expect([error.kind, error.status, error.message, error.detail]).toEqual(["http", status, detail, detail])
  })
})

describe("EngineTransport replies", () => {
  it("resolves 204 to nothing", async () => {
    await expect(new EngineTransport(info()).request("/no-content", { method: "DELETE" })).resolves.toBeUndefined()
  })

  it("fails a success body that is not JSON with the JSON parse error", async () => {
    const error = await new EngineTransport(info()).request("/not-json").catch((e: unknown) => e)
    expect(error).toBeInstanceOf(SyntaxError)
  })

  it("sends the bearer token always and a JSON content type only with a body", async () => {
    const transport = new EngineTransport(info())
    await transport.request("/plain")
    expect(lastRequest().headers.authorization).toBe("Bearer t0k3n")
    expect(lastRequest().headers["content-type"]).toBeUndefined()
    await transport.request("/with-body", { method: "POST", body: { a: 1 } })
    expect([lastRequest().method, lastRequest().headers["content-type"], lastRequest().body]).toEqual([
      "POST",
      "application/json",
      '{"a":1}',
    ])
  })
})

describe("EngineClient paths and bodies", () => {
  it("percent-encodes ids but not page numbers", async () => {
    const client = new EngineClient(info())
    await client.references.get("doi:10.1/a b")
    expect(lastRequest().url).toBe("/v1/references/doi%3A10.1%2Fa%20b")
    await client.manuscripts.unlinkPaper("m/1", "p 2")
    expect([lastRequest().method, lastRequest().url]).toEqual(["DELETE", "/v1/manuscripts/m%2F1/papers/p%202"])
    await client.files.pageImage("f/1", 3)
    expect(lastRequest().url).toBe("/v1/files/f%2F1/page/3.png")
  })

  it("sends paper ids with an export only when given", async () => {
    const client = new EngineClient(info())
    await client.admin.exportReferences("bibtex")
    expect(JSON.parse(lastRequest().body)).toEqual({ format: "bibtex" })
    await client.admin.exportReferences("bibtex", ["p_1"])
    expect(JSON.parse(lastRequest().body)).toEqual({ format: "bibtex", paper_ids: ["p_1"] })
  })

  it("reads the named member of a reply, undefined when it is missing", async () => {
    const client = new EngineClient(info())
    await expect(client.references.list()).resolves.toEqual([])
    await expect(client.reviews.list()).resolves.toBeUndefined()
    await expect(client.references.remove("x")).resolves.toBeUndefined()
  })

  it("posts no body where the engine takes none", async () => {
    const client = new EngineClient(info())
    await client.references.fetchCitations("p_1")
    expect([lastRequest().method, lastRequest().url, lastRequest().body]).toEqual([
      "POST",
      "/v1/references/p_1/citations/fetch",
      "",
    ])
    expect(lastRequest().headers["content-type"]).toBeUndefined()
  })
})
