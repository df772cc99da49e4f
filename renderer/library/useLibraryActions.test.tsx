import { act, renderHook } from "@testing-library/react"
import { expect, it, vi } from "vitest"
import type { EngineClient } from "../core/engine/engineClient"
import { TestEngineProvider } from "../test-support/TestEngineProvider"
import { useLibraryActions } from "./useLibraryActions"

it("a deletion clears the selection but drops the collections only of papers the engine really removed", async () => {
  const remove = async (id: string) => {
    if (id === "p2") throw new Error("database is locked")
  }
  const client = { references: { remove } } as unknown as EngineClient
  const input = { client, reload: vi.fn(), clearSelection: vi.fn(), removePaperIds: vi.fn() }
  const { result } = renderHook(() => useLibraryActions(input))
  await act(() => result.current.deleteRefs(["p1", "p2", "p3"]))
  expect(input.removePaperIds).toHaveBeenCalledWith(["p1", "p3"])
  expect(input.clearSelection).toHaveBeenCalled()
  expect(input.reload).toHaveBeenCalled()
})

it("citing papers into a manuscript reloads the library, whose papers count the drafts citing them", async () => {
  const client = { manuscripts: { linkPaper: vi.fn(async () => {}) } } as unknown as EngineClient
  const input = { client, reload: vi.fn(), clearSelection: vi.fn(), removePaperIds: vi.fn() }
  const { result } = renderHook(() => useLibraryActions(input), {
    wrapper: ({ children }) => <TestEngineProvider client={client}>{children}</TestEngineProvider>,
  })
  await act(() => result.current.citeSelected(["p1", "p2"], { manuscript_id: "m1", title: "T", root: null }))
  expect(result.current.citeSummary?.text).toBe(
    "Added 2 references to “T” — set a project folder in the Workspace to write references.bib.",
  )
  expect(input.reload).toHaveBeenCalled()
})
