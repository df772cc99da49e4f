// Evidence passages from the engine's library search, and the prompt that asks the model to answer only from
// them. Pure: the grounded send (grounding.ts) fetches the passages, the store sends the prompt.

export const EVIDENCE_TOP_K = 40
export const EVIDENCE_BUDGET_CHARS = 40000
export const LOW_CONFIDENCE_THRESHOLD = 0.35

const MIN_SHARE_CHARS = 240
const SHARED_BY_AT_MOST = 8

export type PdfRect = { l: number; t: number; r: number; b: number; coord_origin?: string }

export type EvidencePassage = {
  text: string
  matched_text?: string | null
  citekey?: string | null
  title: string
  page_no?: number | null
  paper_id?: string | null
  file_id?: string | null
  rects: PdfRect[]
  confidence: number
}

const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined)

/// One passage as the engine sends it, or undefined when it is not one (no text).
export function toEvidencePassage(value: unknown): EvidencePassage | undefined {
  if (typeof value !== "object" || value === null) return undefined
  const record = value as Record<string, any>
  if (typeof record.text !== "string") return undefined
  const page = record.page_no
  return {
    text: record.text,
    matched_text: text(record.matched_text) ?? null,
    citekey: text(record.citekey) ?? null,
    title: text(record.title) ?? "",
    page_no: typeof page === "number" && Number.isFinite(page) ? page : null,
    paper_id: text(record.paper_id) ?? null,
    file_id: text(record.file_id) ?? null,
    rects: Array.isArray(record.rects) ? record.rects : [],
    confidence: typeof record.confidence === "number" ? record.confidence : 0,
  }
}

/// The passages of an `evidence.find` reply; a reply without the member holds none.
export function evidencePassagesOf(reply: unknown): EvidencePassage[] {
  const list = typeof reply === "object" && reply !== null ? (reply as { passages?: unknown }).passages : undefined
  if (!Array.isArray(list)) return []
  return list.map(toEvidencePassage).filter((passage): passage is EvidencePassage => passage !== undefined)
}

const SEPARATOR_CELL = /^:?-+:?$/

function isSeparatorRow(line: string): boolean {
  const cells = line.split("|").map((cell) => cell.trim())
  if (cells[0] === "") cells.shift()
  if (cells[cells.length - 1] === "") cells.pop()
  return cells.length > 0 && cells.every((cell) => SEPARATOR_CELL.test(cell))
}

/// A Markdown table: two or more lines begin with "|", one of them a separator row.
export function isMarkdownTable(passageText: string): boolean {
  const rows = passageText
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line.startsWith("|"))
  return rows.length >= 2 && rows.some(isSeparatorRow)
}

/// What a passage contributes to a prompt: a table whole, else its matched window.
export function passageText(passage: EvidencePassage): { text: string; table: boolean } {
  if (isMarkdownTable(passage.text)) return { text: passage.text.trim(), table: true }
  const window = passage.matched_text?.trim()
  return { text: window ? window : passage.text.trim(), table: false }
}

function cut(value: string, limit: number): string {
  if (value.length <= limit) return value
  return value.slice(0, limit - 1).trimEnd() + "…"
}

export function evidencePrompt(
  question: string,
  passages: readonly EvidencePassage[],
  budget = EVIDENCE_BUDGET_CHARS,
): { prompt: string; evidence: EvidencePassage[] } {
  const usable = passages.map((passage) => ({ passage, ...passageText(passage) })).filter((entry) => entry.text !== "")
  const share =
    usable.length === 0
      ? budget
      : Math.max(MIN_SHARE_CHARS, Math.floor(budget / Math.max(1, Math.min(usable.length, SHARED_BY_AT_MOST))))
  const blocks: string[] = []
  const evidence: EvidencePassage[] = []
  let used = 0
  for (const { passage, text, table } of usable) {
    const page = passage.page_no != null ? `, p. ${passage.page_no}` : ""
    const header = `[e${blocks.length + 1}] ${passage.citekey || passage.title}${page}`
    const room = budget - used - header.length - 2
    if (room <= 0) break
    // A table is kept whole while it fits; one that does not is cut to what is left, never past the budget.
    const block = `${header}\n${cut(text, table ? room : Math.min(room, share))}`
    blocks.push(block)
    evidence.push(passage)
    used += block.length + 1 // With the line feed that joins it to the next, so the blocks never pass the budget.
  }
  const prompt = [
    "You are answering a researcher's question using ONLY the numbered evidence passages below,",
    "retrieved from their manuscript's reference PDFs.",
    "",
    "Rules:",
    "- Use only these passages. Do not bring in outside knowledge or invent facts.",
    `- Cite the supporting passage for every claim with its marker written exactly as [^eN]. Only e1..e${blocks.length} exist.`,
    "- If the passages do not support an answer, say so plainly instead of guessing.",
    "- Reply with the answer prose only — no preamble, no headings.",
    "",
    `Question: ${question}`,
    "",
    "Evidence:",
    ...blocks,
  ].join("\n")
  return { prompt, evidence }
}
