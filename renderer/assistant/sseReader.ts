// Reading a turn's server-sent events: blocks separated by a blank line, "data:" lines joined into one JSON text.
// Bytes are decoded in streaming mode, so a character split across two chunks survives.

/// The JSON value of one block, or undefined when it has no data line or its data is not JSON.
export function parseSseEvent(block: string): unknown {
  const data = block
    .split("\n")
    .filter((line) => line.startsWith("data:"))
    .map((line) => line.slice(5).replace(/^\s+/, ""))
  if (data.length === 0) return undefined
  try {
    return JSON.parse(data.join("\n"))
  } catch {
    return undefined
  }
}

/// Feeds chunks of the body; calls `onValue` with every parsed block in order; `end` parses what is left.
export function createSseParser(onValue: (value: unknown) => void) {
  const decoder = new TextDecoder("utf-8")
  let buffer = ""
  const drain = () => {
    for (let at = buffer.indexOf("\n\n"); at >= 0; at = buffer.indexOf("\n\n")) {
      const block = buffer.slice(0, at)
      buffer = buffer.slice(at + 2)
      const value = parseSseEvent(block)
      if (value !== undefined) onValue(value)
    }
  }
  return {
    push(chunk: Uint8Array) {
      buffer += decoder.decode(chunk, { stream: true })
      drain()
    },
    end() {
      buffer += decoder.decode()
      drain()
      const value = parseSseEvent(buffer)
      buffer = ""
      if (value !== undefined) onValue(value)
    },
  }
}

/// Reads the whole body; resolves when it ends.
export async function readEventStream(
  body: ReadableStream<Uint8Array>,
  onValue: (value: unknown) => void,
): Promise<void> {
  const parser = createSseParser(onValue)
  const reader = body.getReader()
  for (;;) {
    const { done, value } = await reader.read()
    if (done) break
    if (value) parser.push(value)
  }
  parser.end()
}
