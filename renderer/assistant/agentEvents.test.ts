import { describe, expect, it } from "vitest"
import { buildToolContracts, toolActivityLabel } from "./agentContract"
import { isAgentStreamEnvelope, isAgentStreamEvent } from "./agentEvents"
import { createSseParser, parseSseEvent } from "./sseReader"

const diff = { path: "a.tex", unified: "", addedLines: 1, removedLines: 0, truncated: false }
const request = { kind: "permission-request", id: "p", tool: "apply_workspace_edit", input: null }

describe("isAgentStreamEvent", () => {
  it.each([
    ["a chunk", { kind: "stream-message", text: "Hi" }, true],
    ["a chunk with a foreign member", { kind: "stream-message", text: "Hi", node: "x" }, false],
    ["an unknown kind", { kind: "finished" }, false],
    ["a start carrying argsDelta", { kind: "tool-use-start", tool: "t", argsDelta: "{" }, false],
    ["a delta with neither args nor argsDelta", { kind: "tool-use-delta", tool: "t" }, false],
    ["a delta with a text argsDelta", { kind: "tool-use-delta", tool: "t", argsDelta: "{" }, true],
    ["a permission request without input", { kind: "permission-request", id: "p", tool: "t" }, false],
    ["a permission request with input null", request, true],
    ["a diff with 1.5 added lines", { ...request, diff: { ...diff, addedLines: 1.5 } }, false],
    ["a diff with -1 removed lines", { ...request, diff: { ...diff, removedLines: -1 } }, false],
    ["a diff with an extra member", { ...request, diff: { ...diff, extra: 1 } }, false],
    ["a whole diff", { ...request, diff }, true],
    ["a scope of an unknown kind", { ...request, scope: { kind: "anything", root: "/", path: "a" } }, false],
    ["a progress status outside the four", { kind: "progress", text: "t", status: "running" }, false],
    ["null where an optional text goes", { kind: "thinking-start", node: null }, false],
  ])("%s", (_, event, valid) => expect(isAgentStreamEvent(event)).toBe(valid))

  it("checks the envelope's conversation and turn ids and nothing else", () => {
    expect(isAgentStreamEnvelope({ conversationId: "c", event: { kind: "done" }, extra: 1 })).toBe(true)
    expect(isAgentStreamEnvelope({ conversationId: "c", turnId: 3, event: { kind: "done" } })).toBe(false)
  })
})

describe("the event stream reader", () => {
  const bytes = (text: string) => new TextEncoder().encode(text)

  it("keeps chunks split mid-line and mid-character, joins data lines, and skips comments", () => {
    const values: unknown[] = []
    const parser = createSseParser((value) => values.push(value))
    const whole = bytes(': keep-alive\n\ndata: {"a":"é"}\n\ndata: [1,\ndata: 2]\n\ndata: {"b":1}')
    // Split inside "é" (two bytes) and in the middle of a line.
    const cut = whole.indexOf(0xc3) + 1
    parser.push(whole.slice(0, 10))
    parser.push(whole.slice(10, cut))
    parser.push(whole.slice(cut))
    expect(values).toEqual([{ a: "é" }, [1, 2]])
    parser.end()
    expect(values).toEqual([{ a: "é" }, [1, 2], { b: 1 }])
  })

  it.each([
    ["no data line", "event: x", undefined],
    ["invalid JSON", "data: {", undefined],
    ["blanks after the prefix", "data:    3", 3],
  ])("%s", (_, block, value) => expect(parseSseEvent(block)).toEqual(value))
})

describe("tool tables", () => {
  const integrations = [
    ["codexCLI", "Codex CLI"],
    ["claudeCodeCLI", "Claude Code"],
    ["claudeDesktop", "Claude Desktop"],
    ["geminiCLI", "Gemini CLI"],
    ["antigravity", "Antigravity"],
    ["openCodeCLI", "OpenCode CLI"],
    ["kiroCLI", "Kiro CLI"],
  ].map(([name, displayName]) => ({ name, displayName }))

  it.each([
    [
      "a blank workspace name",
      [{ name: " ", capability: "read", label: "x" }],
      [],
      integrations,
      "workspace resource tool contract has an empty name",
    ],
    [
      "an unknown capability",
      [{ name: "w", capability: "delete", label: "x" }],
      [],
      integrations,
      "workspace resource tool w has an unknown capability",
    ],
    [
      "a duplicate engine tool",
      [],
      [
        { name: "e", label: "x" },
        { name: "e", label: "y" },
      ],
      integrations,
      "engine MCP tool contract has a duplicate tool: e",
    ],
    ["a missing integration", [], [], integrations.slice(1), "agent MCP integration contract is missing: codexCLI"],
    [
      "an unknown integration",
      [],
      [],
      [...integrations, { name: "other", displayName: "O" }],
      "agent MCP integration contract has an unknown integration: other",
    ],
  ])("refuses %s", (_, workspace, engine, list, message) =>
    expect(() => buildToolContracts(workspace, engine, list)).toThrow(message),
  )

  it.each([
    ["fenk__apply_workspace_edit", "Editing files"],
    ["search_papers", "Searching papers"],
    ["server__", undefined],
    ["web_search", undefined],
  ])("labels %s", (tool, label) => expect(toolActivityLabel(tool)).toBe(label))
})
