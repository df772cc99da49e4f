import { afterEach, describe, expect, it, vi } from "vitest"
import * as Y from "yjs"
import { CollabSession, EXTERNAL_ORIGIN, SHARED_VERSIONS_MAX } from "./CollabSession"

/// Two sessions whose documents exchange every update, as if through a server.
function connectedPair() {
  const a = new CollabSession()
  const b = new CollabSession()
  a.doc.on("update", (update: Uint8Array, origin: unknown) => origin !== b && Y.applyUpdate(b.doc, update, a))
  b.doc.on("update", (update: Uint8Array, origin: unknown) => origin !== a && Y.applyUpdate(a.doc, update, b))
  return { a, b }
}

describe("CollabSession files", () => {
  it("creates a file once with its initial text and injects only real outside changes", () => {
    const session = new CollabSession()
    const origins: unknown[] = []
    session.doc.on("afterTransaction", (t: Y.Transaction) => origins.push(t.origin))
    session.openFile("main.tex", "hello")
    expect(session.openFile("main.tex", "ignored").toString()).toBe("hello")
    expect(session.injectExternal("main.tex", "hello")).toBe(false)
    expect(session.injectExternal("main.tex", "hello world")).toBe(true)
    expect(session.injectExternal("new.tex", "")).toBe(false)
    expect(session.snapshotFiles()).toEqual({ "main.tex": "hello world", "new.tex": "" })
    expect(origins).toContain(EXTERNAL_ORIGIN)
  })

  it("claims the project key once; a later claim answers the room's key", () => {
    const { a, b } = connectedPair()
    expect(a.projectKey()).toBeNull()
    expect(a.claimProject("paper")).toBe("paper")
    expect(b.claimProject("paper")).toBe("paper")
    expect(b.claimProject("thesis")).toBe("paper")
  })

  it("ignores values a peer put in the files map that are not shared texts", () => {
    const session = new CollabSession()
    session.files.set("evil.tex", "plain string")
    expect(session.getText("evil.tex")).toBeUndefined()
    expect(session.snapshotFiles()).toEqual({})
  })
})

describe("CollabSession shared versions", () => {
  afterEach(() => vi.useRealTimers())

  it("names a blank label by its UTC minute", () => {
    vi.useFakeTimers({ toFake: ["Date"] })
    vi.setSystemTime(new Date("2026-03-04T05:06:59.000Z"))
    const session = new CollabSession()
    expect(session.addLabel("  ", "Ann").name).toBe("Version 2026-03-04 05:06")
    expect(session.addLabel("  Draft 1 ", "Ann").name).toBe("Draft 1")
  })

  it("keeps the newest versions, and a restore first saves the current draft", () => {
    const session = new CollabSession()
    const text = session.openFile("a.tex", "")
    for (let n = 1; n <= SHARED_VERSIONS_MAX + 1; n++) {
      text.insert(text.length, `${n} `)
      session.addLabel(`v${n}`, "Ann")
    }
    let names = session.listLabels().map((l) => l.name)
    expect(names).toHaveLength(SHARED_VERSIONS_MAX)
    expect(names[0]).toBe("v2")

    session.openFile("extra.tex", "kept")
    const v3 = session.listLabels()[1]
    expect(session.restoreLabel(v3.id, "Bob")).toBe(true)
    names = session.listLabels().map((l) => l.name)
    expect(names[0]).toBe("v3")
    expect(names[names.length - 1]).toBe("Before restore — v3")
    expect(session.snapshotFiles()).toEqual({ "a.tex": "1 2 3 ", "extra.tex": "kept" })
    expect(session.restoreLabel("label-missing")).toBe(false)
  })
})

describe("CollabSession comments", () => {
  it("anchors a comment that follows the text through a peer's edits, and orphans it once the text is gone", () => {
    const { a, b } = connectedPair()
    a.openFile("main.tex", "alpha beta gamma")
    const comment = a.addComment("main.tex", 6, "  check this  ", "Ann", "#16a34a")
    expect(comment?.text).toBe("check this")
    b.getText("main.tex")!.insert(0, ">> ")
    expect(b.listComments("main.tex").map((c) => c.index)).toEqual([9])

    b.getText("main.tex")!.delete(3, 10) // "alpha beta" and the space after it
    expect(a.listComments("main.tex")[0].index).toBeNull()
  })

  it("clamps the index, refuses blank text or a file without shared text", () => {
    const session = new CollabSession()
    session.openFile("a.tex", "abc")
    expect(session.addComment("a.tex", 99, "end", "Ann", "#fff")).not.toBeNull()
    expect(session.listComments("a.tex")[0].index).toBe(3)
    expect(session.addComment("a.tex", 0, "   ", "Ann", "#fff")).toBeNull()
    expect(session.addComment("missing.tex", 0, "x", "Ann", "#fff")).toBeNull()
  })

  it("lists by path in creation order, resolves and deletes", () => {
    const session = new CollabSession()
    session.openFile("a.tex", "abc")
    session.openFile("b.tex", "xyz")
    const first = session.addComment("a.tex", 0, "first", "Ann", "#fff")!
    session.addComment("b.tex", 0, "other file", "Ann", "#fff")
    const second = session.addComment("a.tex", 1, "second", "Ann", "#fff")!
    session.commentsMap.set(first.id, { ...first, createdAt: "2099-01-01T00:00:00.000Z" })
    expect(session.listComments("a.tex").map((c) => c.text)).toEqual(["second", "first"])
    expect(session.listComments()).toHaveLength(3)

    session.setResolved(second.id, true)
    session.setResolved("comment-missing", true)
    expect(session.listComments("a.tex")[0].resolved).toBe(true)
    session.removeComment(second.id)
    expect(session.listComments("a.tex").map((c) => c.text)).toEqual(["first"])
  })

  it("reads what peers wrote defensively: a bad anchor orphans, a bad colour takes the palette, junk is skipped", () => {
    const session = new CollabSession()
    session.openFile("a.tex", "abc")
    const base = { path: "a.tex", author: "Eve", text: "hi", createdAt: "2026-01-01T00:00:00Z", resolved: false }
    session.commentsMap.set("c1", { ...base, color: "#fff;background:url(x)", anchor: "not base64!" })
    session.commentsMap.set("c2", "not a comment")
    const [listed] = session.listComments("a.tex")
    expect(session.listComments()).toHaveLength(1)
    expect(listed.index).toBeNull()
    expect(listed.color).toBe("#2563eb")
  })
})
