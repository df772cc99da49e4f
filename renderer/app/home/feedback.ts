// The feedback form's rules and its one request: what a valid reply address is, how much may be attached,
// and what the user reads when the service says no or cannot be reached.

export const FEEDBACK_MESSAGE_LIMIT = 1500
export const FEEDBACK_ATTACHMENT_LIMIT = 10 * 1024 * 1024
export const FEEDBACK_PATH = "/api/feedback"

export type FeedbackAttachment = { filename: string; content: string }
export type FeedbackRequest = { message: string; email: string; attachments: FeedbackAttachment[] }

const ADDRESS = /^[^\s@]+@[^\s@]+\.[^\s@]+$/

export const isValidReplyAddress = (text: string) => ADDRESS.test(text.trim())

export const attachmentsTooLarge = (sizes: readonly number[]) =>
  sizes.reduce((total, size) => total + size, 0) > FEEDBACK_ATTACHMENT_LIMIT

/// Files whose name is already attached are left out, as are repeats within the new ones.
export function addAttachments<T extends { name: string }>(attached: readonly T[], chosen: readonly T[]): T[] {
  const names = new Set(attached.map((file) => file.name))
  const next = [...attached]
  for (const file of chosen) {
    if (names.has(file.name)) continue
    names.add(file.name)
    next.push(file)
  }
  return next
}

export const SEND_FAILED = "Couldn’t send right now — please try again, or email us directly."
export const UNREACHABLE = "Couldn’t reach the server — check your connection, or email us directly."

/// Posts the request to the service at `host`; null when it was accepted, else the text to show.
export async function sendFeedback(
  host: string,
  request: FeedbackRequest,
  doFetch: typeof fetch = fetch,
): Promise<string | null> {
  let response: Response
  try {
    response = await doFetch(new URL(FEEDBACK_PATH, host), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(request),
    })
  } catch {
    return UNREACHABLE // Also a host that is not a valid address.
  }
  if (response.ok) return null
  try {
    const body: unknown = await response.json()
    const error = typeof body === "object" && body !== null ? (body as { error?: unknown }).error : undefined
    if (typeof error === "string" && error.trim()) return error
  } catch {
    // Not JSON: the general text.
  }
  return SEND_FAILED
}

/// The file's bytes in standard Base64: the part of its data URL after the first comma.
export function readAsBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onload = () => {
      const url = String(reader.result)
      resolve(url.slice(url.indexOf(",") + 1))
    }
    reader.onerror = () => reject(reader.error ?? new Error("cannot read the file"))
    reader.readAsDataURL(file)
  })
}
