import { describe, expect, it } from "vitest"
import {
  addCollectionName,
  addMembers,
  collectionCounts,
  memberIdsOf,
  parseCollectionNames,
  parseMemberships,
  removeMembers,
  removePapers,
  renameCollectionName,
  replaceNameInMemberships,
  serializeMemberships,
  toggleMember,
} from "./libraryCollections"

describe("collection names", () => {
  it.each([
    ["a trimmed new name is appended", ["A"], "  Reading ", ["A", "Reading"]],
    ["a name differing only in case is refused", ["Reading"], "reading", ["Reading"]],
    ["a blank name is refused", ["A"], "   ", ["A"]],
  ])("add: %s", (_, names, name, expected) => expect(addCollectionName(names, name)).toEqual(expected))

  it.each([
    ["renames in place", ["A", "Reading", "B"], "Reading", "To read", ["A", "To read", "B"]],
    ["a change of case alone is allowed", ["Reading"], "Reading", "reading", ["reading"]],
    ["a clash with another name, case ignored, is refused", ["Reading", "to read"], "Reading", "To read", null],
    ["an unknown old name is refused", ["A"], "Reading", "B", null],
    ["a blank new name is refused", ["Reading"], "Reading", "  ", null],
  ])("rename: %s", (_, names, from, to, expected) => {
    const renamed = renameCollectionName(names, from, to)
    if (expected === null) expect(renamed).toBe(names)
    else expect(renamed).toEqual(expected)
  })

  it.each([
    ["a list of texts", '["A","B"]', ["A", "B"]],
    ["non-texts dropped", '["A",3,null,"B"]', ["A", "B"]],
    ["not an array", '{"A":1}', []],
    ["unparsable", "[", []],
    ["missing", null, []],
  ])("reading %s", (_, stored, expected) => expect(parseCollectionNames(stored)).toEqual(expected))
})

describe("memberships", () => {
  it("reads arrays of texts only, dropping entries that are not arrays", () => {
    const read = parseMemberships('{"p1":"A","p2":["A",3],"__proto__":["B"]}')
    expect([...read]).toEqual([
      ["p2", ["A"]],
      ["__proto__", ["B"]],
    ])
    expect(serializeMemberships(read)).toBe('{"p2":["A"],"__proto__":["B"]}')
    for (const stored of ["[1]", "3", "{", null]) expect(parseMemberships(stored).size).toBe(0)
  })

  it("adds without duplicates, removes keeping emptied lists, toggles and forgets deleted papers", () => {
    let m = addMembers(new Map(), ["p1", "p2"], "A")
    m = addMembers(m, ["p1"], "A")
    expect(m.get("p1")).toEqual(["A"])
    m = removeMembers(m, ["p1", "p3"], "A")
    expect([...m]).toEqual([
      ["p1", []],
      ["p2", ["A"]],
    ])
    m = toggleMember(toggleMember(m, "p2", "B"), "p2", "A")
    expect(m.get("p2")).toEqual(["B"])
    expect([...removePapers(m, ["p2"]).keys()]).toEqual(["p1"])
  })

  it("renames or drops a name in every paper's list", () => {
    const m = new Map([
      ["p1", ["Reading", "B"]],
      ["p2", ["Reading"]],
    ])
    expect([...replaceNameInMemberships(m, "Reading", "reading").values()]).toEqual([["reading", "B"], ["reading"]])
    expect([...replaceNameInMemberships(m, "Reading", null).values()]).toEqual([["B"], []])
  })

  it("counts only library papers and listed collections, and lists members in library order", () => {
    const m = new Map([
      ["gone", ["A"]],
      ["p2", ["A", "Unlisted"]],
      ["p1", ["A", "B"]],
    ])
    const counts = collectionCounts(["A", "B", "C"], ["p1", "p2"], m)
    expect([...counts]).toEqual([
      ["A", 2],
      ["B", 1],
      ["C", 0],
    ])
    expect(memberIdsOf(["p1", "p2", "p3"], m, "A")).toEqual(["p1", "p2"])
  })
})
