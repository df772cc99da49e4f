// Requests to the engine on loopback: bearer token, a time-out on the response head, the caller's abort
// signal, and every failure as an EngineError.
import { EngineError, engineErrorDetail } from "./engineError"

export const ENGINE_REQUEST_TIMEOUT_MS = 30000

export type EngineInfo = { baseUrl: string; token: string }

export type EngineRequestOptions = {
  method?: string
  body?: unknown
  /** Sent as they are (application/octet-stream) instead of a JSON body: a file's own bytes. */
  bytes?: Blob
  signal?: AbortSignal
  timeoutMs?: number
}

export class EngineTransport {
  readonly info: EngineInfo

  constructor(info: EngineInfo) {
    this.info = info
  }

  /// The parsed JSON reply; nothing for 204.
  async request<T = unknown>(path: string, options: EngineRequestOptions = {}): Promise<T> {
    const response = await this.send(path, options)
    if (response.status === 204) return undefined as T
    return (await response.json()) as T
  }

  async requestBlob(path: string, options: EngineRequestOptions = {}): Promise<Blob> {
    const response = await this.send(path, options)
    return response.blob()
  }

  private async send(path: string, options: EngineRequestOptions): Promise<Response> {
    const { method = "GET", body, bytes, signal, timeoutMs = ENGINE_REQUEST_TIMEOUT_MS } = options
    const controller = new AbortController()
    const forwardAbort = () => controller.abort()
    if (signal?.aborted) controller.abort()
    else signal?.addEventListener("abort", forwardAbort, { once: true })
    let timedOut = false
    const timer = setTimeout(() => {
      timedOut = true
      controller.abort()
    }, timeoutMs)

    const headers: Record<string, string> = { Authorization: `Bearer ${this.info.token}` }
    if (bytes) headers["Content-Type"] = "application/octet-stream"
    else if (body !== undefined) headers["Content-Type"] = "application/json"
    let response: Response
    try {
      response = await fetch(this.info.baseUrl + path, {
        method,
        headers,
        body: bytes ?? (body === undefined ? undefined : JSON.stringify(body)),
        signal: controller.signal,
      })
    } catch (error) {
      // The caller's abort wins over a time-out that fired in the same moment.
      if (signal?.aborted) throw new EngineError("aborted", "request aborted")
      if (timedOut) throw new EngineError("timeout", `request to ${path} timed out`)
      const message = error instanceof Error ? error.message : ""
      throw new EngineError("unreachable", message || "engine unreachable")
    } finally {
      // Only the wait for the head is bounded: reading the body afterwards is neither timed nor abortable.
      clearTimeout(timer)
      signal?.removeEventListener("abort", forwardAbort)
    }
    if (response.status < 200 || response.status > 299) {
      throw new EngineError("http", await engineErrorDetail(response), response.status)
    }
    return response
  }
}
