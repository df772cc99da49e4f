import { afterEach, describe, expect, it, vi } from "vitest"
import { PROJECT_WRITTEN_EVENT } from "../core/project/projectWritten"
import type { AgentStreamEvent } from "./agentEvents"
import { createPresenceCaches, presenceForEvent } from "./presenceEvents"

const write = (result: string, root = "/papers/thesis"): AgentStreamEvent => ({
  kind: "activity",
  text: "Saved main.tex",
  data: { kind: "workspace-write", stage: "result", relPath: "chapters/one.tex", result, operation: "edit", root },
})

describe("an assistant's write", () => {
  const written: unknown[] = []
  const onWritten = (event: Event) => written.push((event as CustomEvent).detail)
  afterEach(() => {
    window.removeEventListener(PROJECT_WRITTEN_EVENT, onWritten)
    written.length = 0
    delete window.fenk
  })

  it("is announced as a write to the project and versioned like a save; a failed one is not", () => {
    window.addEventListener(PROJECT_WRITTEN_EVENT, onWritten)
    const writtenElsewhere = vi.fn()
    window.fenk = { project: { writtenElsewhere } } as unknown as Window["fenk"]

    for (const event of [write("written"), write("failed"), write("created", "")])
      presenceForEvent("chat-1", createPresenceCaches(), event)

    expect(written).toEqual([{ root: "/papers/thesis", path: "chapters/one.tex" }])
    expect(writtenElsewhere.mock.calls).toEqual([["/papers/thesis"]])
  })
})
