import { describe, expect, it, vi } from "vitest"
import { evidencePassagesOf, evidencePrompt, isMarkdownTable, type EvidencePassage } from "./evidence"
import { groundedSendOptions, libraryGroundingApplies } from "./grounding"

const passage = (over: Partial<EvidencePassage> = {}): EvidencePassage => ({
  text: "whole passage",
  matched_text: "matched window",
  citekey: "smith2020",
  title: "A Paper",
  page_no: 3,
  paper_id: "p1",
  file_id: "f1",
  rects: [],
  confidence: 1,
  ...over,
})

const TABLE = "| a | b |\n|:--|--:|\n| 1 | 2 |"
const blocksOf = (prompt: string) => prompt.slice(prompt.indexOf("Evidence:\n") + "Evidence:\n".length)

describe("evidencePrompt", () => {
  it("numbers blocks, names the paper and page, and tells the model which markers exist", () => {
    const { prompt, evidence } = evidencePrompt("Why?", [
      passage(),
      passage({ citekey: null, page_no: null, matched_text: null, text: "  only text  " }),
      passage({ matched_text: " ", text: "   " }),
    ])
    expect(blocksOf(prompt)).toBe("[e1] smith2020, p. 3\nmatched window\n[e2] A Paper\nonly text")
    expect(prompt).toContain("\nQuestion: Why?\n\nEvidence:\n")
    expect(prompt).toContain("written exactly as [^eN]. Only e1..e2 exist.")
    expect(evidence).toHaveLength(2)
  })

  it("cuts fifty long passages to their share and stops before the budget is passed", () => {
    const passages = Array.from({ length: 50 }, (_, i) => passage({ matched_text: `${i}`.padEnd(5000, "x") }))
    const { prompt, evidence } = evidencePrompt("q", passages)
    const blocks = blocksOf(prompt)
    expect(blocks.length).toBeLessThanOrEqual(40000)
    expect(blocks.length).toBeGreaterThan(39990)
    // A share of 40000 / 8: seven passages fit whole, the eighth is cut to the room left.
    const texts = blocks.split(/\n?\[e\d+\] smith2020, p\. 3\n/).slice(1)
    expect(evidence).toHaveLength(8)
    expect(texts.slice(0, 7).map((text) => text.length)).toEqual(Array(7).fill(5000))
    expect(texts[7].endsWith("x…")).toBe(true)
  })

  it("keeps a table whole while it fits and cuts one that does not to the remaining budget", () => {
    const bigTable = TABLE + "\n" + "| 3 | 4 |\n".repeat(5000)
    const fits = evidencePrompt("q", [passage({ text: TABLE, matched_text: "| 1 |" })], 1000)
    expect(blocksOf(fits.prompt)).toBe(`[e1] smith2020, p. 3\n${TABLE}`)
    const cut = evidencePrompt("q", [passage({ matched_text: "short" }), passage({ text: bigTable })], 1000)
    const blocks = blocksOf(cut.prompt)
    expect(blocks.length).toBeLessThanOrEqual(1000)
    expect(blocks.length).toBeGreaterThan(990)
    expect(blocks.endsWith("…")).toBe(true)
    expect(cut.evidence).toHaveLength(2)
  })

  it.each([
    ["a table with a separator row", TABLE, true],
    ["a separator with colons only at the ends", "| x |\n| :-: |", true],
    ["pipes without a separator row", "| a |\n| b |", false],
    ["a single separator line", "|---|", false],
    ["a dash cell with text", "| a |\n| -a- |", false],
  ])("recognises %s", (_, text, expected) => expect(isMarkdownTable(text)).toBe(expected))
})

describe("grounding", () => {
  it.each([
    ["on when the panel asks", { groundInLibrary: true, page: "workspace" }, true],
    ["on by default on the references page", { page: "references" }, true],
    ["off elsewhere by default", { page: "workspace" }, false],
    ["off when the panel turns it off", { groundInLibrary: false, page: "references" }, false],
    ["off for a blank question", { page: "references", text: "  " }, false],
    ["off without an engine client", { page: "references", clientReady: false }, false],
    ["off for an empty library", { page: "references", libraryCount: 0 }, false],
    ["on while the library is loading", { page: "references", libraryCount: undefined }, true],
    [
      "on for a PDF on screen, even with an empty library",
      { page: "references", libraryCount: 0, contextPaperIds: ["p1"] },
      true,
    ],
    ["on for a review's submission on a page that does not ground", { page: "reviews", contextPaperIds: ["p1"] }, true],
    [
      "off for a PDF on screen when the panel turns it off",
      { groundInLibrary: false, page: "references", contextPaperIds: ["p1"] },
      false,
    ],
    ["off for a PDF on screen and a blank question", { page: "reviews", text: " ", contextPaperIds: ["p1"] }, false],
    [
      "off with no paper on screen and an empty library",
      { page: "references", libraryCount: 0, contextPaperIds: [] },
      false,
    ],
  ])("is %s", (_, over, expected) =>
    expect(libraryGroundingApplies({ clientReady: true, text: "why?", libraryCount: 3, ...over })).toBe(expected),
  )

  it("sends the grounded prompt with its evidence, and falls back to an ungrounded send on any failure", async () => {
    const find = vi.fn(async () => ({ passages: [passage(), { bad: true }] }))
    const grounded = await groundedSendOptions({ evidence: { find } } as never, "Why?")
    expect(find).toHaveBeenCalledWith({ claim: "Why?", top_k: 40 })
    expect(grounded?.agentPrompt).toContain("[e1] smith2020, p. 3")
    expect(grounded?.evidence).toHaveLength(1)
    const failing = { evidence: { find: async () => Promise.reject(new Error("engine request timed out")) } }
    expect(await groundedSendOptions(failing as never, "Why?")).toBeUndefined()
    expect(await groundedSendOptions({ evidence: { find: async () => ({ passages: [] }) } } as never, "q")).toBe(
      undefined,
    )
    expect(evidencePassagesOf({ hits: [passage()] })).toEqual([])
    // The paper on screen is searched beside the library.
    await groundedSendOptions({ evidence: { find } } as never, "Why?", ["review-paper"])
    expect(find).toHaveBeenLastCalledWith({ claim: "Why?", top_k: 40, include_paper_ids: ["review-paper"] })
  })
})
