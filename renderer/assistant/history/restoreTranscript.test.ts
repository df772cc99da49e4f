import { describe, expect, it } from "vitest"
import { restoreTranscriptMessage } from "./restoreTranscript"

describe("restoreTranscriptMessage", () => {
  it("replays an assistant's events into finished activities, its timeline and library sources", () => {
    const restored = restoreTranscriptMessage({
      role: "assistant",
      text: "",
      events: [
        { kind: "thinking", text: "Let me look" },
        { kind: "progress", text: "  ", node: "plan" },
        { kind: "activity", text: "Waiting", status: "waiting" },
        { kind: "tool-use-start", id: "t1", tool: "engine__search_papers", args: { query: "x" } },
        { kind: "tool-use-delta", id: "t1", tool: "engine__search_papers", argsDelta: "{}" },
        { kind: "tool-result", id: "t1", tool: "engine__search_papers", isError: true },
        { kind: "stream-message", text: "Partial" },
        { kind: "final-message", text: "The answer." },
        { kind: "not-an-event" },
        { kind: "done" },
      ],
    })
    expect(restored.restored).toBe(true)
    expect(restored.text).toBe("The answer.")
    expect(restored.activities?.map((a) => [a.kind, a.label, a.status])).toEqual([
      ["progress", "Thinking", "completed"],
      ["activity", "Waiting", "completed"],
      ["tool", "Searching papers", "failed"],
    ])
    expect(restored.timeline?.map((e) => e.kind)).toEqual(["activity", "activity", "activity", "text"])
    expect(restored.timeline?.every((e) => e.at === undefined)).toBe(true)
    expect(restored.sources).toEqual([{ tool: "engine__search_papers", label: "Searching papers" }])
  })

  it("ends an answer cut short with its warning, after the part that arrived, and marks it cut off", () => {
    const restored = restoreTranscriptMessage({
      role: "assistant",
      text: "The first half",
      interrupted: true,
      events: [
        { kind: "stream-message", text: "The first half" },
        { kind: "error", message: "stream interrupted: the engine stopped before the answer was complete" },
      ],
    })
    expect(restored.text).toBe("The first half")
    expect(restored.interrupted).toBe(true)
    expect(restored.timeline?.map((e) => (e.kind === "text" ? e.text : e.kind))).toEqual([
      "The first half",
      "⚠️ stream interrupted: the engine stopped before the answer was complete",
    ])
  })

  it("keeps a message's own text and leaves a user message as it is", () => {
    const events = [{ kind: "final-message", text: "from events" }]
    expect(restoreTranscriptMessage({ role: "assistant", text: "own", events }).text).toBe("own")
    const user = restoreTranscriptMessage({ role: "user", text: "Q", events })
    expect(user).toEqual({ id: user.id, role: "user", text: "Q", restored: true })
  })
})
