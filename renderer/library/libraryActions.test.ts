import { describe, expect, it, vi } from "vitest"
import { EngineError } from "../core/engine/engineError"
import { deleteReferences, importReferenceFile, type LibraryEngine, type PdfStore } from "./libraryActions"

function fakeEngine(overrides: Partial<LibraryEngine["references"]> = {}) {
  const removed: string[] = []
  const engine: LibraryEngine = {
    references: {
      remove: async (id: string) => {
        if (id.startsWith("bad")) throw new EngineError("http", "database is locked", 500)
        removed.push(id)
      },
      import: async () => ({ added: 0 }),
      importPdf: async () => ({ paper: null }),
      ...overrides,
    },
    indexing: { paper: async () => ({ id: "job", status: "queued" }) },
  }
  return { engine, removed }
}

const store = (): PdfStore => ({
  removePdfs: vi.fn(async () => undefined),
  storePdf: vi.fn(async () => ({ path: "/store/p/x.pdf" })),
  pathForFile: () => "",
})

describe("deleting references", () => {
  it("goes on after a failure, reports only the deleted ids and clears their stored PDFs", async () => {
    const { engine, removed } = fakeEngine()
    const pdfs = store()
    const outcome = await deleteReferences(engine, pdfs, ["a", "bad", "c"])
    expect(removed).toEqual(["a", "c"])
    expect(outcome.deleted).toEqual(["a", "c"])
    expect(pdfs.removePdfs).toHaveBeenCalledTimes(2)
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

describe("importing a file", () => {
  const bib = (name = "refs.bib") => new File(["@article{a, title={A}}"], name)

  it("shows the engine's detail when no entry could be read, not a duplicate", async () => {
    const refused = new EngineError("http", "No references found in this file", 422)
    const { engine } = fakeEngine({ import: async () => Promise.reject(refused) })
    const notice = await importReferenceFile(engine, undefined, bib("empty.bib"))
    expect(notice).toMatchObject({ text: "Couldn't import empty.bib", tone: "error", failure: refused })
  })

  it.each([
    ["refs.bib", 2, "bibtex", "Added 2 references from refs.bib"],
    ["refs.ris", 0, "ris", "Already in library"],
    ["refs.txt", 1, "auto", "Added 1 reference from refs.txt"],
  ])("%s with %i new sends %s and says %s", async (name, added, format, text) => {
    const sent: unknown[] = []
    const { engine } = fakeEngine({ import: async (body: unknown) => (sent.push(body), { added }) })
    expect((await importReferenceFile(engine, undefined, bib(name))).text).toBe(text)
    expect(sent).toEqual([{ content: "@article{a, title={A}}", format }])
  })

  it("a PDF without a known path is refused before the engine is asked", async () => {
    const importPdf = vi.fn(async () => ({}))
    const { engine } = fakeEngine({ importPdf })
    expect(await importReferenceFile(engine, store(), new File(["%PDF-"], "a.pdf"))).toMatchObject({
      text: "Couldn’t read the file path",
    })
    expect(importPdf).not.toHaveBeenCalled()
  })
})
