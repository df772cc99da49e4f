/// The text of an error toast: the given text, plus " — " and the failure's message when that adds something.
export function toastText(failure: unknown, text: string): string {
  const message = (failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "").trim()
  return message && message !== text ? `${text} — ${message}` : text
}
