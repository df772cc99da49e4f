import { act, renderHook } from "@testing-library/react"
import { beforeEach, expect, it } from "vitest"
import { toLibraryPaper } from "../core/engine/libraryPaper"
import { COLLECTIONS_KEY, MEMBERSHIPS_KEY } from "./libraryCollections"
import { useCollectionMembership } from "./useCollectionMembership"
import { useLibraryCollections } from "./useLibraryCollections"

const papers = ["p1", "p2"].map((id) => toLibraryPaper({ paper_id: id, title: id }))

beforeEach(() => {
  localStorage.clear()
  localStorage.setItem(COLLECTIONS_KEY, JSON.stringify(["Reading", "to read"]))
  localStorage.setItem(MEMBERSHIPS_KEY, JSON.stringify({ p1: ["Reading"], p2: ["Reading", "to read"] }))
})

function renderCollections() {
  return renderHook(() => {
    const list = useLibraryCollections()
    return { list, membership: useCollectionMembership(papers, list) }
  })
}

const stored = () => ({
  names: JSON.parse(localStorage.getItem(COLLECTIONS_KEY)!),
  members: JSON.parse(localStorage.getItem(MEMBERSHIPS_KEY)!),
})

it("a rename the list refuses leaves every paper's collections alone", () => {
  const { result } = renderCollections()
  act(() => void result.current.membership.renameCollection("Reading", "To Read"))
  expect(stored()).toEqual({
    names: ["Reading", "to read"],
    members: { p1: ["Reading"], p2: ["Reading", "to read"] },
  })
})

it("a rename to another case carries the papers along; deleting a collection keeps its papers", () => {
  const { result } = renderCollections()
  act(() => void result.current.membership.renameCollection("Reading", " reading "))
  expect(stored()).toEqual({ names: ["reading", "to read"], members: { p1: ["reading"], p2: ["reading", "to read"] } })
  expect(result.current.membership.collectionCounts.get("reading")).toBe(2)

  act(() => result.current.membership.removeCollection("reading"))
  expect(stored()).toEqual({ names: ["to read"], members: { p1: [], p2: ["to read"] } })
  expect(result.current.membership.memberIdsOf("to read")).toEqual(["p2"])
})

it("a new collection named like a listed one in another case adds the papers to the listed one", () => {
  const { result } = renderCollections()
  act(() => result.current.membership.addToNewCollection(["p1"], " TO READ "))
  expect(stored()).toEqual({
    names: ["Reading", "to read"],
    members: { p1: ["Reading", "to read"], p2: ["Reading", "to read"] },
  })
  act(() => result.current.membership.addToNewCollection(["p1", "p2"], " Cited "))
  expect(stored().names).toEqual(["Reading", "to read", "Cited"])
  expect(result.current.membership.memberIdsOf("Cited")).toEqual(["p1", "p2"])
})
