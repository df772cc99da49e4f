import { describe, expect, it } from "vitest"
import { conversationIdFor, localIdOf } from "../history"
import { activeLocalId, historyScope, setActiveLocalId } from "./assistantScope"

const uuid = "0f8fad5b-d9cb-469f-a165-70867728950e"

describe("assistant scopes", () => {
  it.each([
    ["its own conversation", "workspace:/a/paper", `chat-workspace:/a/paper-${uuid}`, uuid],
    ["a folder whose path extends this one", "workspace:/a/paper", `chat-workspace:/a/paper-v2-${uuid}`, null],
    ["a title turn", "references", `title-${uuid}`, null],
    ["an id with more after the UUID", "references", `chat-references-${uuid}-x`, null],
    ["another page", "plan", `chat-references-${uuid}`, null],
  ])("lists %s only when the rest of the id is one UUID", (_, scope, id, expected) =>
    expect(localIdOf(scope, id)).toBe(expected),
  )

  it("keys scopes by page and workspace folder, and keeps one active id per scope", () => {
    const scope = historyScope("workspace", "/a/paper")
    expect([scope, historyScope("plan", null)]).toEqual(["workspace:/a/paper", "plan"])
    expect(localIdOf(scope, conversationIdFor(scope, activeLocalId(scope)))).toBe(activeLocalId(scope))
    expect(activeLocalId(historyScope("workspace", "/b"))).not.toBe(activeLocalId(scope))
    setActiveLocalId(scope, uuid)
    expect(activeLocalId(scope)).toBe(uuid)
  })
})
