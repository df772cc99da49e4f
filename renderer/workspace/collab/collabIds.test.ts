import { describe, expect, it } from "vitest"
import { inviteText, isSafeColor, newCollabId, parseInvite, projectKeyFromRoot, serverHost } from "./collabIds"

describe("parseInvite", () => {
  it.each([
    ["room and secret", "wq-abc#s3cret", { roomId: "wq-abc", secret: "s3cret" }],
    ["a second # ends the secret", "  wq-abc#s3cret#junk ", { roomId: "wq-abc", secret: "s3cret" }],
    ["a bare room id has no secret", "wq-abc", { roomId: "wq-abc", secret: null }],
    ["an empty secret is none", "wq-abc#", { roomId: "wq-abc", secret: null }],
  ])("%s", (_, invite, expected) => expect(parseInvite(invite)).toEqual(expected))

  it("makes a fresh room for a blank invite", () => {
    const { roomId, secret } = parseInvite("  ")
    expect(roomId).toMatch(/^wq-[0-9a-f]{32}$/)
    expect(secret).toBeNull()
    expect(parseInvite("#s").roomId).toMatch(/^wq-[0-9a-f]{32}$/)
  })

  it("round-trips the invite it writes", () => {
    expect(inviteText("wq-1", "ab")).toBe("wq-1#ab")
    expect(inviteText("wq-1", "")).toBe("wq-1")
    expect(parseInvite(inviteText("wq-1", "ab"))).toEqual({ roomId: "wq-1", secret: "ab" })
  })
})

it.each([
  ["/home/a/paper", "paper"],
  ["/home/a/paper///", "paper"],
  ["C:\\Users\\a\\paper\\", "paper"],
  ["/", "project"],
  ["", ""],
  [null, ""],
])("projectKeyFromRoot(%j) is %j", (root, key) => expect(projectKeyFromRoot(root)).toBe(key))

it.each([
  ["https://sync.example.org/", "sync.example.org"],
  ["HTTP://127.0.0.1:8787//", "127.0.0.1:8787"],
  ["sync.example.org", "sync.example.org"],
])("serverHost(%j) is %j", (server, host) => expect(serverHost(server)).toBe(host))

it("numbers ids per window in base 36, never twice", () => {
  const ids = Array.from({ length: 40 }, () => newCollabId("comment"))
  expect(new Set(ids).size).toBe(ids.length)
  expect(ids[0]).toMatch(/^comment-[0-9a-z]+-[0-9a-z]+$/)
  const counter = (id: string) => parseInt(id.split("-")[2], 36)
  expect(counter(ids[39]) - counter(ids[0])).toBe(39)
})

it.each([
  ["#abc", true],
  ["#A0b1C2", true],
  ["#abcd", false],
  ["red", false],
  ["#fff; background: url(x)", false],
  [42, false],
])("isSafeColor(%j) is %j", (color, safe) => expect(isSafeColor(color)).toBe(safe))
