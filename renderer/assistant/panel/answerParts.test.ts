import { describe, expect, it } from "vitest"
import type { ChatMessage } from "../conversationStore"
import { answerParts, durationLabel, toolArgumentText, valueText } from "./answerParts"

const activity = (id: string, text: string, startedAt?: number, endedAt?: number) => ({
  id,
  kind: "tool" as const,
  text,
  label: text,
  status: "completed",
  startedAt,
  endedAt,
})

describe("answer parts", () => {
  it("groups consecutive activities between text runs and times each group until the next one", () => {
    const message: ChatMessage = {
      id: "m",
      role: "assistant",
      text: "ab",
      completedAt: 9000,
      activities: [
        activity("a1", "Searching  \n papers", 1000, 1500),
        activity("a2", "  ", 1200),
        activity("a3", "Reading", 4000),
      ],
      timeline: [
        { kind: "activity", activityId: "a1", at: 1000 },
        { kind: "activity", activityId: "a2", at: 1200 },
        { kind: "text", id: "t1", text: "a" },
        { kind: "activity", activityId: "a3", at: 4000 },
        { kind: "text", id: "t2", text: "b" },
      ],
    }
    const parts = answerParts(message)
    expect(parts.map((p) => (p.kind !== "group" ? p.text : [p.entries.map((e) => e.text), p.durationMs]))).toEqual([
      [["Searching papers"], 3000],
      "a",
      [["Reading"], 5000],
      "b",
    ])
  })

  it("shows a failure's run as a warning and closes the run it cut short", () => {
    const cut = "It found 3 passages.\n\n**No language model"
    const message: ChatMessage = {
      id: "m",
      role: "assistant",
      text: "",
      timeline: [
        { kind: "text", id: "t1", text: "Before." },
        { kind: "text", id: "t2", text: cut },
        { kind: "text", id: "t3", text: "⚠️ stream interrupted" },
      ],
    }
    expect(answerParts(message)).toEqual([
      { kind: "text", key: "t1", text: "Before.", writing: false },
      { kind: "text", key: "t2", text: cut, writing: true },
      { kind: "warning", key: "t3", text: "stream interrupted" },
    ])
    const failed: ChatMessage = { id: "f", role: "assistant", text: "⚠️ engine stopped" }
    expect(answerParts(failed)).toEqual([{ kind: "warning", key: "text", text: "engine stopped" }])
  })

  it("falls back to the entries' latest end, and gives no duration without a later time", () => {
    const base = { id: "m", role: "assistant" as const, text: "" }
    const timed = answerParts({
      ...base,
      activities: [activity("a", "x", 1000, 2500)],
      timeline: [{ kind: "activity", activityId: "a" }],
    })
    const untimed = answerParts({
      ...base,
      activities: [activity("a", "x", 1000)],
      timeline: [{ kind: "activity", activityId: "a" }],
    })
    expect([timed[0], untimed[0]].map((p) => p.kind === "group" && p.durationMs)).toEqual([1500, null])
    expect(answerParts({ ...base, text: "plain" })).toEqual([
      { kind: "text", key: "text", text: "plain", writing: false },
    ])
  })

  it.each([
    [400, "0s"],
    [59_400, "59s"],
    [59_600, "1m 0s"],
    [125_000, "2m 5s"],
  ])("durationLabel(%i) is %s", (ms, label) => expect(durationLabel(ms)).toBe(label))

  it.each([
    ["a trimmed text", "  q  ", "q"],
    ["a blank text", "  ", undefined],
    ["a number", 3, "3"],
    ["a list", ["a", 2, {}], "a\n2"],
    ["the first text member", { title: "T", snippet: "S" }, "S"],
    ["a nested object", { hits: 3, structuredContent: { content: "line" } }, "line"],
    ["nothing usable", { hits: null }, undefined],
  ])("valueText of %s", (_, value, expected) => expect(valueText(value)).toBe(expected))

  it.each([
    ["a search's query", { query: "papers", limit: 5 }, "Searching papers", "papers"],
    ["a claim", { claim: "Quokkas smile", paper_ids: ["p1"] }, "Finding evidence", "Quokkas smile"],
    ["a file's path before its content", { content: "x", rel_path: "notes.md" }, "Creating files", "notes.md"],
    [
      "the files of a batch",
      { files: [{ rel_path: "a.tex" }, { rel_path: "b.tex" }] },
      "Reading workspace",
      "a.tex, b.tex",
    ],
    [
      "a long passage on one line, cut",
      { text: `${"word ".repeat(30)}\nend` },
      "Finding citations",
      `${"word ".repeat(16).trim()}…`,
    ],
    ["nothing a label already shows", { query: "q" }, "Searching the web: q", undefined],
    ["no argument", {}, "Reading your library", undefined],
    ["no arguments at all", undefined, "Tool", undefined],
  ])("toolArgumentText shows %s", (_, input, label, expected) => expect(toolArgumentText(input, label)).toBe(expected))
})
