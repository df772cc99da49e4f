import { beforeEach, describe, expect, it, vi } from "vitest"
import type { ChatMessage } from "../conversationStore"
import {
  deleteLocalConversation,
  listLocalConversations,
  loadLocalConversation,
  renameLocalConversation,
  saveLocalConversation,
} from "./localConversations"

const SCOPE = "workspace:/home/me/paper"
const msg = (i: number, over: Partial<ChatMessage> = {}): ChatMessage => ({
  id: `m${i}`,
  role: i % 2 === 0 ? "user" : "assistant",
  text: `message ${i}`,
  ...over,
})
const key = (rest: string) => `wq.chat.v2.${SCOPE}.${rest}`

beforeEach(() => localStorage.clear())

describe("local conversations", () => {
  it("keeps thirty conversations and deletes the messages of the one pushed out in the same save", () => {
    for (let i = 1; i <= 30; i++) saveLocalConversation(SCOPE, `c${i}`, [msg(0, { text: `question ${i}` })], i)
    expect(localStorage.getItem(key("conv.c1"))).not.toBeNull()
    saveLocalConversation(SCOPE, "c31", [msg(0)], 31)
    const listed = listLocalConversations(SCOPE)
    expect(listed).toHaveLength(30)
    expect([listed[0].id, listed[29].id]).toEqual(["c31", "c2"])
    expect(localStorage.getItem(key("conv.c1"))).toBeNull()
    // Saving an older one again brings it to the front without dropping anything else.
    saveLocalConversation(SCOPE, "c2", [msg(0, { text: "question 2" }), msg(1)], 32)
    expect(
      listLocalConversations(SCOPE)
        .map((e) => e.id)
        .slice(0, 2),
    ).toEqual(["c2", "c31"])
  })

  it("stores the last fifty of eighty messages, counts all eighty, and restores them marked", () => {
    const messages = Array.from({ length: 80 }, (_, i) =>
      msg(i, { activities: [{ id: "a", kind: "tool", text: "t", label: "t", status: "completed" }], restored: false }),
    )
    saveLocalConversation(SCOPE, "c", messages, 5)
    expect(listLocalConversations(SCOPE)).toEqual([{ id: "c", title: "message 0", updatedAt: 5, messageCount: 80 }])
    const restored = loadLocalConversation(SCOPE, "c")
    expect(restored.map((m) => m.id)).toEqual(messages.slice(30).map((m) => m.id))
    expect(restored[0]).toEqual({ id: "m30", role: "user", text: "message 30", restored: true })
  })

  it("keeps of a grounded answer's evidence only the cited passages, in their places", () => {
    const passage = (n: number) => ({
      text: "whole ".repeat(500),
      matched_text: `window ${n}`,
      title: `T${n}`,
      confidence: 1,
    })
    const evidence = [passage(1), passage(2), passage(3), passage(4)]
    saveLocalConversation(SCOPE, "g", [msg(1, { text: "A [^e2, 4].", evidence })], 1)
    const [answer] = loadLocalConversation(SCOPE, "g")
    expect(answer.evidence).toEqual([
      null,
      expect.objectContaining({ text: "window 2", matched_text: "window 2", title: "T2" }),
      null,
      expect.objectContaining({ text: "window 4" }),
    ])
  })

  it("keeps a custom title through saves and lets an automatic one yield to it", () => {
    saveLocalConversation(SCOPE, "a", [msg(0)], 1)
    saveLocalConversation(SCOPE, "b", [msg(0, { text: "other" })], 2)
    renameLocalConversation(SCOPE, "a", "  First draft  ", false, 3)
    expect(listLocalConversations(SCOPE).map((e) => [e.id, e.title, e.updatedAt])).toEqual([
      ["a", "First draft", 3],
      ["b", "other", 2],
    ])
    renameLocalConversation(SCOPE, "a", "My notes", true, 4)
    renameLocalConversation(SCOPE, "a", "Automatic", false, 5)
    renameLocalConversation(SCOPE, "a", "   ", true, 6)
    renameLocalConversation(SCOPE, "unknown", "x", true, 6)
    saveLocalConversation(SCOPE, "a", [msg(0), msg(1)], 7)
    expect(listLocalConversations(SCOPE)[0]).toEqual({
      id: "a",
      title: "My notes",
      updatedAt: 7,
      messageCount: 2,
      titleCustom: true,
    })
    deleteLocalConversation(SCOPE, "a")
    expect(listLocalConversations(SCOPE).map((e) => e.id)).toEqual(["b"])
    expect(localStorage.getItem(key("conv.a"))).toBeNull()
  })

  it("migrates the older single history only into an empty index, and removes it in any case", () => {
    const legacy = `wq.chat.v1.${SCOPE}`
    localStorage.setItem(legacy, JSON.stringify([{ id: "x", role: "user", text: "Old question" }, { bad: 1 }]))
    const [entry] = listLocalConversations(SCOPE, 9)
    expect(entry).toMatchObject({ title: "Old question", updatedAt: 9, messageCount: 1 })
    expect(loadLocalConversation(SCOPE, entry.id).map((m) => m.text)).toEqual(["Old question"])
    expect(localStorage.getItem(legacy)).toBeNull()

    localStorage.setItem(legacy, JSON.stringify([{ id: "y", role: "user", text: "Second" }]))
    expect(listLocalConversations(SCOPE)).toHaveLength(1)
    expect(localStorage.getItem(legacy)).toBeNull()
    localStorage.clear()
    localStorage.setItem(legacy, "{not json")
    expect(listLocalConversations(SCOPE)).toEqual([])
    expect(localStorage.getItem(legacy)).toBeNull()
  })

  it("reads corrupt or foreign data as nothing and leaves other scopes alone", () => {
    localStorage.setItem(key("index"), "[{")
    expect(listLocalConversations(SCOPE)).toEqual([])
    localStorage.setItem(
      key("index"),
      JSON.stringify([
        { id: 1, title: "x" },
        { id: "e", title: "empty", messageCount: 0 },
        { id: "k", title: "kept", messageCount: 2 },
      ]),
    )
    expect(listLocalConversations(SCOPE).map((e) => e.id)).toEqual(["k"])
    localStorage.setItem(key("conv.k"), JSON.stringify([{ id: "1", text: "ok" }, { id: "2" }, "x"]))
    expect(loadLocalConversation(SCOPE, "k")).toEqual([{ id: "1", role: "assistant", text: "ok", restored: true }])
    // A scope whose name begins with this one's keeps its messages when this scope drops unlisted ones.
    localStorage.setItem(`wq.chat.v2.${SCOPE}.conv.y.conv.z`, "[]")
    saveLocalConversation(SCOPE, "k", [msg(0)], 1)
    expect(localStorage.getItem(`wq.chat.v2.${SCOPE}.conv.y.conv.z`)).toBe("[]")
  })

  it("writes no index entry when the messages cannot be stored", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError")
    })
    saveLocalConversation(SCOPE, "c", [msg(0)], 1)
    setItem.mockRestore()
    expect(localStorage.getItem(key("index"))).toBeNull()
    saveLocalConversation(SCOPE, "c", [], 1)
    expect(localStorage.length).toBe(0)
  })
})
