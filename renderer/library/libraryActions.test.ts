import { describe, expect, it, vi } from "vitest"
import { EngineError } from "../core/engine/engineError"
import { deleteReferences, type LibraryEngine, type PdfStore } from "./libraryActions"
import { rememberStoredPdf, storedPdfPath } from "./storedPdfPaths"

function fakeEngine(overrides: Partial<LibraryEngine["references"]> = {}) {
  const removed: string[] = []
  const engine: LibraryEngine = {
    references: {
      remove: async (id: string) => {
        if (id.startsWith("bad")) throw new EngineError("http", "database is locked", 500)
        removed.push(id)
      },
      ...overrides,
    },
  }
  return { engine, removed }
}

const store = (): PdfStore => ({
  removePdfs: vi.fn(async () => undefined),
})

describe("deleting references", () => {
  it("goes on after a failure, reports only the deleted ids and clears their stored PDFs", async () => {
    const { engine, removed } = fakeEngine()
    const pdfs = store()
    for (const id of ["a", "bad"]) rememberStoredPdf(id, `/store/${id}/x.pdf`)
    const outcome = await deleteReferences(engine, pdfs, ["a", "bad", "c"])
    expect(removed).toEqual(["a", "c"])
    expect(outcome.deleted).toEqual(["a", "c"])
    expect(pdfs.removePdfs).toHaveBeenCalledTimes(2)
    expect([storedPdfPath("a"), storedPdfPath("bad")]).toEqual([undefined, "/store/bad/x.pdf"])
    expect(outcome.notice).toMatchObject({ text: "Couldn't delete 1 of 3 references", tone: "error" })
    expect((outcome.notice?.failure as Error).message).toBe("database is locked")
  })

  it.each([
    [["a"], { text: "Deleted 1 reference", tone: "info" }],
    [["a", "b"], { text: "Deleted 2 references", tone: "info" }],
    [["bad"], { text: "Couldn't delete 1 of 1 reference", tone: "error" }],
    [[], null],
  ])("%j gives %j", async (ids, notice) => {
    const outcome = await deleteReferences(fakeEngine().engine, undefined, ids)
    if (notice === null) expect(outcome.notice).toBeNull()
    else expect(outcome.notice).toMatchObject(notice)
  })
})
