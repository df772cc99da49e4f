// The small Markdown subset of assistant answers, parsed into blocks and inline spans. Pure, so the renderer,
// the citation numbering and the Sources row all read one parse.

export type Inline =
  | { kind: "text"; text: string }
  | { kind: "marker"; name: string }
  | { kind: "code"; text: string }
  | { kind: "bold"; children: Inline[] }
  | { kind: "italic"; text: string }
  | { kind: "link"; text: string; target: string }

export type Block =
  | { kind: "paragraph"; lines: string[] }
  | { kind: "code"; language: string; text: string }
  | { kind: "rule" }
  | { kind: "list"; ordered: boolean; start: number; items: string[] }

export type AnswerDocument = { title: string | null; blocks: Block[] }

/// [^e1, e2] and [^e1,2] become [^e1][^e2].
export function splitGroupedMarkers(text: string): string {
  return text.replace(/\[\^e(\d+)((?:\s*,\s*e?\d+)+)\s*\]/g, (_, first: string, rest: string) => {
    const numbers = [
      first,
      ...rest
        .split(",")
        .slice(1)
        .map((part) => part.trim().replace(/^e/, "")),
    ]
    return numbers.map((n) => `[^e${n}]`).join("")
  })
}

const FENCE_OPEN = /^(`{3,})\s*([^\s`]*)\s*$/
const FENCE_CLOSE = /^`+$/
const RULE = /^(?:-{3,}|\*{3,}|_{3,})$/
const ORDERED_ITEM = /^(\d+)[.)][ \t]+(.*)$/
const UNORDERED_ITEM = /^[-*+][ \t]+(.*)$/
const TITLE_ENDINGS = [".", "!", "?", "。", "！", "？", ")"]

type ItemLine = { ordered: boolean; number: number; text: string }

function listItem(line: string): ItemLine | undefined {
  const ordered = ORDERED_ITEM.exec(line)
  if (ordered) return { ordered: true, number: Number(ordered[1]), text: ordered[2] }
  const unordered = UNORDERED_ITEM.exec(line)
  if (unordered) return { ordered: false, number: 0, text: unordered[1] }
  return undefined
}

const isBlank = (line: string) => line.trim() === ""
const isIndented = (line: string) => /^[ \t]/.test(line) && !isBlank(line)

export function parseAnswer(source: string): AnswerDocument {
  const lines = source.replace(/\r\n?/g, "\n").split("\n")
  const blocks: Block[] = []
  let i = 0
  while (i < lines.length) {
    const line = lines[i]
    const trimmed = line.trim()
    if (trimmed === "") {
      i++
      continue
    }
    const fence = FENCE_OPEN.exec(trimmed)
    if (fence) {
      const body: string[] = []
      i++
      while (i < lines.length && !FENCE_CLOSE.test(lines[i].trim())) body.push(lines[i++])
      i++ // The closing fence, or past the end.
      blocks.push({ kind: "code", language: fence[2], text: body.join("\n") })
      continue
    }
    if (RULE.test(trimmed)) {
      blocks.push({ kind: "rule" })
      i++
      continue
    }
    const first = listItem(line)
    if (first) {
      const items = [first.text.trim()]
      i++
      while (i < lines.length) {
        let next = i
        while (next < lines.length && isBlank(lines[next])) next++
        if (next >= lines.length) break
        const item = listItem(lines[next])
        if (item && item.ordered === first.ordered) {
          items.push(item.text.trim())
        } else if (isIndented(lines[next])) {
          items[items.length - 1] = `${items[items.length - 1]} ${lines[next].trim()}`.trim()
        } else {
          break
        }
        i = next + 1
      }
      blocks.push({ kind: "list", ordered: first.ordered, start: first.ordered ? first.number : 1, items })
      continue
    }
    // A paragraph runs until a blank line, a rule or a list; a fence line inside it stays text.
    const paragraph = [line]
    i++
    while (i < lines.length && !isBlank(lines[i]) && !RULE.test(lines[i].trim()) && !listItem(lines[i]))
      paragraph.push(lines[i++])
    blocks.push({ kind: "paragraph", lines: paragraph.map((l) => l.trim()) })
  }
  return { title: answerTitle(blocks), blocks: blocks }
}

function answerTitle(blocks: Block[]): string | null {
  const first = blocks[0]
  if (blocks.length < 2 || first.kind !== "paragraph" || first.lines.length !== 1) return null
  const line = first.lines[0]
  if (line.length < 4 || line.length > 80 || TITLE_ENDINGS.some((end) => line.endsWith(end))) return null
  return line
}

// Tried in this order at each position; the first that matches wins.
const INLINE_FORMS: { pattern: RegExp; make: (m: RegExpExecArray) => Inline | undefined }[] = [
  { pattern: /\[\^(e\d+)\]/y, make: (m) => ({ kind: "marker", name: m[1] }) },
  { pattern: /`([^`]+)`/y, make: (m) => ({ kind: "code", text: m[1] }) },
  { pattern: /\*\*(.+?)\*\*/y, make: (m) => ({ kind: "bold", children: parseInline(m[1]) }) },
  { pattern: /__(.+?)__/y, make: (m) => ({ kind: "bold", children: parseInline(m[1]) }) },
  { pattern: /\*([^*\s](?:[^*]*[^*\s])?)\*/y, make: (m) => ({ kind: "italic", text: m[1] }) },
  { pattern: /_([^_\s](?:[^_]*[^_\s])?)_/y, make: (m) => ({ kind: "italic", text: m[1] }) },
  { pattern: /\[([^\]]+)\]\(([^\s)]+)\)/y, make: (m) => ({ kind: "link", text: m[1], target: m[2] }) },
]

const WORD = /[\p{L}\p{N}]/u
const IDENTIFIER = /[\p{L}\p{N}_]/u

// snake_case_names, mcp__server__tool and 2*3*4 are not emphasis: underscores and single stars need no letter just
// outside (nor, for underscores, another underscore).
function flankedByWord(line: string, start: number, end: number, opener: string): boolean {
  if (opener !== "_" && opener !== "__" && opener !== "*") return false
  const word = opener === "*" ? WORD : IDENTIFIER
  return word.test(line[start - 1] ?? "") || word.test(line[end] ?? "")
}

/// The spans of one line.
export function parseInline(line: string): Inline[] {
  const spans: Inline[] = []
  let plain = ""
  let at = 0
  outer: while (at < line.length) {
    const c = line[at]
    if (c === "[" || c === "`" || c === "*" || c === "_") {
      for (const form of INLINE_FORMS) {
        form.pattern.lastIndex = at
        const match = form.pattern.exec(line)
        if (!match) continue
        const end = at + match[0].length
        const opener = match[0].startsWith("**") || match[0].startsWith("__") ? match[0].slice(0, 2) : match[0][0]
        if (flankedByWord(line, at, end, opener)) continue
        const span = form.make(match)
        if (!span) continue
        if (plain !== "") spans.push({ kind: "text", text: plain })
        plain = ""
        spans.push(span)
        at = end
        continue outer
      }
    }
    plain += c
    at++
  }
  if (plain !== "") spans.push({ kind: "text", text: plain })
  return spans
}

/// The marker names of a document in reading order (code is not read).
export function documentMarkers(document: AnswerDocument): string[] {
  const names: string[] = []
  const walk = (spans: Inline[]) => {
    for (const span of spans) {
      if (span.kind === "marker") names.push(span.name)
      else if (span.kind === "bold") walk(span.children)
    }
  }
  for (const block of document.blocks) {
    if (block.kind === "paragraph") block.lines.forEach((line) => walk(parseInline(line)))
    else if (block.kind === "list") block.items.forEach((item) => walk(parseInline(item)))
  }
  return names
}

const FENCE_LINE = /^\s*`{3,}/

/// A streaming text run closed for display: an open `code` or **bold** is closed at the end.
export function closeStreamingText(text: string): string {
  const prose = text
    .split("\n")
    .filter((line) => !FENCE_LINE.test(line))
    .join("\n")
  let closed = text
  if ((prose.match(/`/g)?.length ?? 0) % 2 === 1) closed += "`"
  if ((prose.match(/\*\*/g)?.length ?? 0) % 2 === 1) closed += "**"
  return closed
}

const SAFE_SCHEMES = new Set(["http", "https", "mailto"])

/// A link target that may open outside the application: relative, or http, https or mailto.
export function isSafeLinkTarget(target: string): boolean {
  const compact = target.replace(/[\u0000-\u0020]/g, "")
  const colon = compact.indexOf(":")
  if (colon < 0) return true
  const beforeColon = compact.slice(0, colon)
  if (/[/?#]/.test(beforeColon)) return true
  return SAFE_SCHEMES.has(beforeColon.toLowerCase())
}
