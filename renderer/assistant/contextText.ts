/// Text for a model's context: line ends made LF, trimmed, and cut to the limit with a note of how much was cut.
export function truncateForContext(text: string, limit = 1200): string {
  const clean = text.replace(/\r\n/g, "\n").trim()
  if (clean.length <= limit) return clean
  return `${clean.slice(0, limit)}... [truncated ${clean.length - limit} chars]`
}
