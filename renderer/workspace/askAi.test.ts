import { afterEach, describe, expect, it } from "vitest"
import { ASK_AI_EVENT, askAi, askForCitations, explainCompileIssuePrompt, findCitationsPrompt } from "./askAi"

function sentPrompts() {
  const prompts: unknown[] = []
  const listener = (event: Event) => prompts.push((event as CustomEvent).detail)
  window.addEventListener(ASK_AI_EVENT, listener)
  return { prompts, stop: () => window.removeEventListener(ASK_AI_EVENT, listener) }
}

describe("handing prompts to the assistant", () => {
  let stop = () => {}
  afterEach(() => stop())

  it("sends trimmed text, once per call, and nothing for blanks", () => {
    const sent = sentPrompts()
    stop = sent.stop
    askAi("  explain  ")
    askForCitations("   \n ")
    askAi("")
    askForCitations(" a claim ")
    askForCitations(" a claim ")
    expect(sent.prompts).toEqual([
      { prompt: "explain" },
      { prompt: findCitationsPrompt("a claim") },
      { prompt: findCitationsPrompt("a claim") },
    ])
  })

  it("quotes the passage between triple quotes", () => {
    expect(findCitationsPrompt("  Quokkas smile.\n")).toBe(
      'Find citations from my reference library for this passage:\n\n"""\nQuokkas smile.\n"""\n\nSearch my library and suggest the most relevant references. For each, give the citekey, a one-line reason it fits, and where in the passage it supports. If nothing in my library fits, say so plainly.',
    )
  })

  it.each([
    [
      "file and line",
      { severity: "error", file: "sec/a.tex", line: 12, message: "Undefined control sequence." },
      "I hit this LaTeX error while compiling (sec/a.tex:12):",
    ],
    [
      "file only",
      { severity: "warning", file: "main.tex", message: "m" },
      "I hit this LaTeX warning while compiling (main.tex):",
    ],
    ["no file", { severity: "error", message: "m" }, "I hit this LaTeX error while compiling (the compiled document):"],
  ])("names the place of a compile issue: %s", (_, issue, first) => {
    expect(explainCompileIssuePrompt(issue).split("\n")[0]).toBe(first)
  })

  it("adds the diagnostic context when the issue has one", () => {
    expect(explainCompileIssuePrompt({ severity: "error", message: "m", detail: "l.4 \\foo" })).toBe(
      'I hit this LaTeX error while compiling (the compiled document):\n\n"""\nm\n"""\n\nAdditional diagnostic context:\nl.4 \\foo\n\nExplain what it means in plain terms and how to fix it — give the exact edit to my source if you can.',
    )
  })
})
