import { describe, expect, it } from "vitest"
import { buildVenueContext, buildVenuePrompt } from "./venuePrompt"

const TAIL = `Task:
1. Infer the topic and field of the manuscript.
2. Call the \`search_venues\` tool to find fitting journals/conferences/special issues.
3. For your top candidates, find the venue's REAL call-for-papers (CFP) page on the web
   (use WebSearch / WebFetch) and read the submission deadline from it.

Hard rules (a wrong deadline is worse than no deadline):
- NEVER guess or recall a deadline from memory. Only report a \`deadline\` you actually
  read on a CFP/venue page, and ALWAYS include that page as \`deadlineSourceUrl\`.
- If you cannot find a real CFP page with a date, OMIT both \`deadline\` and
  \`deadlineSourceUrl\` for that candidate (it will show as "deadline unknown").
- Rank by topical fit; include 3-6 candidates when possible.

Reply with ONLY a single JSON object (no prose, no markdown fence) of this shape:
{
  "candidates": [
    {
      "venueName": "string (full venue name)",
      "acronym": "string (optional)",
      "kind": "Journal | Conference | Special issue | unknown",
      "venueId": "string (optional; the id from search_venues when used)",
      "reasoning": "string (1-2 sentences: why this venue fits THIS manuscript)",
      "deadline": "YYYY-MM-DD (OMIT if you did not read a real CFP page)",
      "deadlineSourceUrl": "https://... (REQUIRED whenever deadline is present: the CFP page you read)",
      "homepage": "https://... (optional)",
      "confidence": 0.0
    }
  ]
}`

describe("buildVenuePrompt", () => {
  it("writes the linked papers, the excerpts and the fixed instructions", () => {
    const prompt = buildVenuePrompt({
      title: "Sparse attention for long documents",
      linkedPapers: [{ title: "Attention Is All You Need", citekey: "vaswani2017" }, { title: "Longformer" }],
      evidence: ["Attention scales quadratically.", "Windows keep it linear."],
    })
    expect(prompt).toBe(`You help a researcher choose where to submit their manuscript.

Manuscript title: Sparse attention for long documents

Linked reference papers (signal the topic/field):
- Attention Is All You Need (vaswani2017)
- Longformer

Evidence excerpts from the manuscript context:
- "Attention scales quadratically."
- "Windows keep it linear."

${TAIL}`)
  })

  it("says so when there are no papers and no evidence", () => {
    expect(buildVenuePrompt({ title: "Untitled", linkedPapers: [], evidence: [] })).toBe(
      `You help a researcher choose where to submit their manuscript.

Manuscript title: Untitled

Linked reference papers (signal the topic/field):
(no linked papers)

Evidence excerpts from the manuscript context:
(no indexed evidence)

${TAIL}`,
    )
  })
})

describe("buildVenueContext", () => {
  it("collects papers and collapsed excerpts in order, at most twelve", () => {
    const passages = (prefix: string, count: number) =>
      Array.from({ length: count }, (_, i) => ({ text: `${prefix} ${i}` }))
    const context = buildVenueContext("T", {
      papers: [
        {
          paper: { paper_id: "p1", title: "One", citekey: "one2020" },
          top_evidence: [{ text: "  first\n\tline  " }, { text: " \n " }, { page_no: 3 }],
        },
        { paper: { paper_id: "p2", title: "Two", citekey: null }, top_evidence: passages("two", 8) },
        { paper: { paper_id: "p3", title: "Three" }, top_evidence: passages("three", 8) },
      ],
    })
    expect(context.linkedPapers).toEqual([{ title: "One", citekey: "one2020" }, { title: "Two" }, { title: "Three" }])
    expect(context.evidence).toEqual([
      "first line",
      ...passages("two", 8).map((p) => p.text),
      "three 0",
      "three 1",
      "three 2",
    ])
  })

  it.each([
    ["no reply", null],
    ["a reply without papers", {}],
    ["papers that are no list", { papers: "none" }],
  ])("reads %s as no papers and no evidence", (_, reply) => {
    expect(buildVenueContext("T", reply)).toEqual({ title: "T", linkedPapers: [], evidence: [] })
  })
})
