export type EngineErrorKind = "aborted" | "timeout" | "unreachable" | "http"

/// A failed engine request; its message is the text screens show.
export class EngineError extends Error {
  readonly kind: EngineErrorKind
  readonly detail: string
  readonly status?: number

  constructor(kind: EngineErrorKind, detail: string, status?: number) {
    super(detail)
    this.name = "EngineError"
    this.kind = kind
    this.detail = detail
    if (kind === "http") this.status = status
  }
}

/// The reply's JSON `detail` in its default text form, else "<status> <status text>".
export async function engineErrorDetail(response: Response): Promise<string> {
  try {
    const body: unknown = JSON.parse(await response.text())
    if (typeof body === "object" && body !== null && "detail" in body)
      return String((body as { detail: unknown }).detail)
  } catch {
    // Not JSON: fall through to the status line.
  }
  return `${response.status} ${response.statusText}`
}
