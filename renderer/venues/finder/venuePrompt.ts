// The finder's instruction text: what the manuscript is about (its title, linked papers and evidence
// excerpts) and the reply shape the agent must answer with.

export const MAX_VENUE_EVIDENCE = 12

export type VenueContext = {
  title: string
  linkedPapers: { title: string; citekey?: string }[]
  evidence: string[]
}

export const VENUE_REPLY_SCHEMA = [
  "{",
  '  "candidates": [',
  "    {",
  '      "venueName": "string (full venue name)",',
  '      "acronym": "string (optional)",',
  '      "kind": "Journal | Conference | Special issue | unknown",',
  '      "venueId": "string (optional; the id from search_venues when used)",',
  '      "reasoning": "string (1-2 sentences: why this venue fits THIS manuscript)",',
  '      "deadline": "YYYY-MM-DD (OMIT if you did not read a real CFP page)",',
  '      "deadlineSourceUrl": "https://... (REQUIRED whenever deadline is present: the CFP page you read)",',
  '      "homepage": "https://... (optional)",',
  '      "confidence": 0.0',
  "    }",
  "  ]",
  "}",
].join("\n")

const record = (value: unknown): Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {}
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : [])
const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined)

/// The context from the manuscript title and the engine's evidence reply (anything unreadable counts as none).
export function buildVenueContext(title: string, evidenceReply: unknown): VenueContext {
  const papers = list(record(evidenceReply).papers).map(record)
  const linkedPapers = papers.map((entry) => {
    const paper = record(entry.paper)
    const citekey = text(paper.citekey)
    return citekey ? { title: text(paper.title) ?? "", citekey } : { title: text(paper.title) ?? "" }
  })
  const evidence = papers
    .flatMap((entry) => list(entry.top_evidence).map((passage) => text(record(passage).text) ?? ""))
    .map((excerpt) => excerpt.replace(/\s+/g, " ").trim())
    .filter((excerpt) => excerpt !== "")
    .slice(0, MAX_VENUE_EVIDENCE)
  return { title, linkedPapers, evidence }
}

export function buildVenuePrompt(context: VenueContext): string {
  const papers = context.linkedPapers.length
    ? context.linkedPapers.map((p) => `- ${p.title}${p.citekey ? ` (${p.citekey})` : ""}`)
    : ["(no linked papers)"]
  const excerpts = context.evidence.length ? context.evidence.map((e) => `- "${e}"`) : ["(no indexed evidence)"]
  return [
    "You help a researcher choose where to submit their manuscript.",
    "",
    `Manuscript title: ${context.title}`,
    "",
    "Linked reference papers (signal the topic/field):",
    ...papers,
    "",
    "Evidence excerpts from the manuscript context:",
    ...excerpts,
    "",
    "Task:",
    "1. Infer the topic and field of the manuscript.",
    "2. Call the `search_venues` tool to find fitting journals/conferences/special issues.",
    "3. For your top candidates, find the venue's REAL call-for-papers (CFP) page on the web",
    "   (use WebSearch / WebFetch) and read the submission deadline from it.",
    "",
    "Hard rules (a wrong deadline is worse than no deadline):",
    "- NEVER guess or recall a deadline from memory. Only report a `deadline` you actually",
    "  read on a CFP/venue page, and ALWAYS include that page as `deadlineSourceUrl`.",
    "- If you cannot find a real CFP page with a date, OMIT both `deadline` and",
    '  `deadlineSourceUrl` for that candidate (it will show as "deadline unknown").',
    "- Rank by topical fit; include 3-6 candidates when possible.",
    "",
    "Reply with ONLY a single JSON object (no prose, no markdown fence) of this shape:",
    VENUE_REPLY_SCHEMA,
  ].join("\n")
}
