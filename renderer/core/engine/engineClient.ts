// One client per engine connection: one operation per engine endpoint, grouped by area. It keeps only the
// engine's address and token; a new connection means a new client.
import { EngineTransport, type EngineInfo, type EngineRequestOptions } from "./engineTransport"

/// An engine record as it arrives (snake_case); screens map it into their view records.
export type EngineRecord = Record<string, any>

export type EngineJob = { id: string; status: string; detail?: string | null; [member: string]: unknown }

export type EngineHealth = { ready?: boolean }

const enc = encodeURIComponent

export class EngineClient {
  readonly transport: EngineTransport

  constructor(info: EngineInfo) {
    this.transport = new EngineTransport(info)
  }

  get info(): EngineInfo {
    return this.transport.info
  }

  private get = <T = EngineRecord>(path: string) => this.transport.request<T>(path)
  private post = <T = EngineRecord>(path: string, body?: unknown) =>
    this.transport.request<T>(path, { method: "POST", body })
  private patch = <T = EngineRecord>(path: string, body: unknown) =>
    this.transport.request<T>(path, { method: "PATCH", body })
  private remove = (path: string) => this.transport.request<void>(path, { method: "DELETE" }).then(() => undefined)

  // A missing member resolves to undefined rather than failing.
  private member = async <T>(reply: Promise<EngineRecord | undefined>, name: string): Promise<T | undefined> =>
    ((await reply) ?? undefined)?.[name] as T | undefined

  health = (timeoutMs?: number) => this.transport.request<EngineHealth>("/health", { timeoutMs })
  capabilities = () => this.get("/v1/capabilities")

  readonly references = {
    /// `abstracts: false` leaves them out, a third of a large library's list; `abstracts` sends them alone.
    list: (options?: { abstracts?: boolean }) =>
      this.member<EngineRecord[]>(
        this.get(options?.abstracts === false ? "/v1/references?abstracts=none" : "/v1/references"),
        "references",
      ),
    abstracts: () => this.member<Record<string, string>>(this.get("/v1/references/abstracts"), "abstracts"),
    search: (body: unknown) => this.member<EngineRecord[]>(this.post("/v1/references/search", body), "candidates"),
    get: (id: string) => this.get(`/v1/references/${enc(id)}`),
    /// The paper, and `already_in_library` when the library held the same work already.
    add: (body: unknown) => this.post("/v1/references", body),
    import: (body: unknown) => this.post("/v1/references/import", body),
    /// A reference list as the file's own bytes, which the engine decodes; `name` lets a refusal name the file.
    importFile: (file: Blob, format: string, name?: string) =>
      this.transport.request<EngineRecord>(
        `/v1/references/import?format=${enc(format)}${name ? `&name=${enc(name)}` : ""}`, {
        method: "POST",
        bytes: file,
      }),
    addByDoi: (body: unknown) => this.post("/v1/references/by-doi", body),
    importPdf: (body: unknown) => this.post("/v1/references/import-pdf", body),
    fetchCitations: (id: string) =>
      this.member<EngineRecord[]>(this.post(`/v1/references/${enc(id)}/citations/fetch`), "references"),
    citations: (id: string) =>
      this.member<EngineRecord[]>(this.get(`/v1/references/${enc(id)}/citations`), "references"),
    remove: (id: string) => this.remove(`/v1/references/${enc(id)}`),
  }

  readonly venues = {
    search: (body: unknown) => this.member<EngineRecord[]>(this.post("/v1/venues/search", body), "candidates"),
    /** The whole reply: the candidates and why online catalogues were left out (`external_error`). */
    searchReply: (body: unknown) => this.post("/v1/venues/search", body),
    get: (id: string) => this.get(`/v1/venues/${enc(id)}`),
    facets: () => this.member<EngineRecord>(this.get("/v1/venues/facets"), "facets"),
  }

  search = (body: unknown) => this.member<EngineRecord[]>(this.post("/v1/search", body), "hits")

  readonly citations = {
    suggest: (body: unknown) => this.post("/v1/citations/suggest", body),
    common: (body: unknown) => this.member<EngineRecord[]>(this.post("/v1/citations/common", body), "citations"),
    metadata: (key: string) => this.get(`/v1/citations/metadata/${enc(key)}`),
  }

  readonly evidence = {
    find: (body: unknown) => this.post("/v1/evidence/find", body),
  }

  readonly translations = {
    text: (body: unknown) => this.post("/v1/translations/text", body),
  }

  readonly manuscripts = {
    list: () => this.member<EngineRecord[]>(this.get("/v1/manuscripts"), "manuscripts"),
    create: (body: unknown) => this.post("/v1/manuscripts", body),
    update: (id: string, body: unknown) => this.patch(`/v1/manuscripts/${enc(id)}`, body),
    remove: (id: string) => this.remove(`/v1/manuscripts/${enc(id)}`),
    linkPaper: (id: string, paperId: string) => this.post(`/v1/manuscripts/${enc(id)}/papers`, { paper_id: paperId }),
    unlinkPaper: (id: string, paperId: string) => this.remove(`/v1/manuscripts/${enc(id)}/papers/${enc(paperId)}`),
    /** Into `relPath`, the file the document reads; references.bib at the root when it names none. */
    syncBibliography: (id: string, relPath?: string) =>
      this.post(`/v1/manuscripts/${enc(id)}/bibliography/sync`, relPath ? { rel_path: relPath } : undefined),
    evidence: (id: string) => this.get(`/v1/manuscripts/${enc(id)}/evidence`),
    ask: (id: string, body: unknown) => this.post(`/v1/manuscripts/${enc(id)}/ask`, body),
  }

  readonly reviews = {
    list: () => this.member<EngineRecord[]>(this.get("/v1/reviews"), "reviews"),
    create: (body: unknown) => this.post("/v1/reviews", body),
    update: (id: string, body: unknown) => this.patch(`/v1/reviews/${enc(id)}`, body),
    remove: (id: string) => this.remove(`/v1/reviews/${enc(id)}`),
    listPapers: (id: string) => this.member<EngineRecord[]>(this.get(`/v1/reviews/${enc(id)}/papers`), "papers"),
    importPaper: (id: string, body: unknown) => this.post(`/v1/reviews/${enc(id)}/papers`, body),
    detachPaper: (id: string, paperId: string) => this.remove(`/v1/reviews/${enc(id)}/papers/${enc(paperId)}`),
    ask: (id: string, body: unknown) => this.post(`/v1/reviews/${enc(id)}/ask`, body),
  }

  readonly files = {
    // The page number goes into the path as it is.
    pageImage: (id: string, page: number, options?: EngineRequestOptions) =>
      this.transport.requestBlob(`/v1/files/${enc(id)}/page/${page}.png`, options),
  }

  readonly annotations = {
    create: (paperId: string, body: unknown) => this.post(`/v1/papers/${enc(paperId)}/user-annotations`, body),
    forPaper: (paperId: string) =>
      this.member<EngineRecord[]>(this.get(`/v1/papers/${enc(paperId)}/user-annotations`), "annotations"),
    update: (id: string, body: unknown) => this.patch(`/v1/user-annotations/${enc(id)}`, body),
    delete: (id: string) => this.remove(`/v1/user-annotations/${enc(id)}`),
    search: (body: unknown) =>
      this.member<EngineRecord[]>(this.post("/v1/user-annotations/search", body), "annotations"),
  }

  readonly aiAnnotations = {
    forPaper: (paperId: string) =>
      this.member<EngineRecord[]>(this.get(`/v1/papers/${enc(paperId)}/annotations`), "proposals"),
    forManuscript: (id: string) =>
      this.member<EngineRecord[]>(this.get(`/v1/manuscripts/${enc(id)}/annotations`), "proposals"),
    generate: (body: unknown) => this.member<EngineRecord[]>(this.post("/v1/annotations/proposals", body), "proposals"),
    setState: (id: string, state: string) => this.patch(`/v1/annotations/proposals/${enc(id)}`, { state }),
  }

  readonly retrieval = {
    recordFeedback: (body: unknown) => this.post("/v1/retrieval/feedback", body),
    upsertCase: (body: unknown) => this.post("/v1/retrieval/evaluation-cases", body),
    listCases: () => this.member<EngineRecord[]>(this.get("/v1/retrieval/evaluation-cases"), "cases"),
    evaluate: (body: unknown) => this.post("/v1/retrieval/evaluate", body),
  }

  readonly overlays = {
    groups: () => this.member<EngineRecord[]>(this.get("/v1/overlays/groups"), "groups"),
  }

  readonly indexing = {
    project: (body: unknown) => this.post<EngineJob>("/v1/index/project", body),
    paper: (body: unknown) => this.post<EngineJob>("/v1/index/paper", body),
  }

  readonly jobs = {
    get: (id: string) => this.get<EngineJob>(`/v1/jobs/${enc(id)}`),
  }

  readonly admin = {
    exportReferences: (format: string, paperIds?: string[]) =>
      this.post("/v1/references/export", paperIds === undefined ? { format } : { format, paper_ids: paperIds }),
    reset: (confirm: unknown) => this.post("/v1/admin/reset", { confirm }),
  }
}
