import { afterEach, describe, expect, it } from "vitest"
import { openReferencePassage } from "./openReferencePassage"
import { OPEN_READER_EVENT, type ReaderTarget } from "./readerTarget"

const opened: ReaderTarget[] = []
const listen = (event: Event) => void opened.push((event as CustomEvent<ReaderTarget>).detail)
window.addEventListener(OPEN_READER_EVENT, listen)
afterEach(() => void opened.splice(0))

const clientWith = (detail: unknown) => ({ references: { get: async () => detail } }) as any
const files = [
  { file_id: "f_new", path: "/store/p_1/new.pdf" },
  { file_id: "f_old", path: "/store/p_1/old.pdf" },
]

describe("openReferencePassage", () => {
  it.each([
    [
      "the cited file, the given page, rectangles and snippet, under the paper's title rather than its key",
      { paper: { title: "Quokkas" }, files },
      { fileId: "f_old", page: 4, rects: [{ l: 1 }], snippet: "island", title: "anonquokkas" },
      {
        filePath: "/store/p_1/old.pdf",
        title: "Quokkas",
        paperId: "p_1",
        page: 4,
        rects: [{ l: 1 }],
        snippet: "island",
      },
    ],
    [
      "a paper without a title named as the passage is",
      { paper: { title: "" }, files },
      { title: "anonquokkas" },
      { filePath: "/store/p_1/new.pdf", title: "anonquokkas", paperId: "p_1", page: 1, rects: [] },
    ],
    [
      "an unknown file id takes the first file; no title anywhere reads Reference",
      { paper: {}, files },
      { fileId: "f_gone" },
      { filePath: "/store/p_1/new.pdf", title: "Reference", paperId: "p_1", page: 1, rects: [] },
    ],
    [
      "a review's submission, kept out of the library, opens as the review's",
      { paper: { title: "Submission 7", in_library: false }, files },
      { page: 13 },
      { filePath: "/store/p_1/new.pdf", title: "Submission 7", paperId: "p_1", page: 13, rects: [], review: true },
    ],
    [
      "without a title of its own the passage takes the paper's",
      { paper: { title: "Quokkas", in_library: true }, files },
      {},
      { filePath: "/store/p_1/new.pdf", title: "Quokkas", paperId: "p_1", page: 1, rects: [] },
    ],
  ])("%s", async (_, detail, passage, expected) => {
    await openReferencePassage(clientWith(detail), { paperId: "p_1", ...passage })
    expect(opened).toEqual([expected])
  })

  it.each([
    [
      "no stored file",
      clientWith({ paper: { title: "Quokkas" }, files: [{ file_id: "f_1", path: "" }] }),
      "p_1",
      "the paper has no stored PDF",
    ],
    [
      "an engine failure",
      { references: { get: async () => Promise.reject(new Error("reference not found")) } },
      "p_1",
      "reference not found",
    ],
    ["no paper id", clientWith({ files }), null, "the citation names no paper"],
    ["no client", null, "p_1", "the engine is not connected"],
  ])("rejects with why and opens nothing for %s", async (_, client, paperId, why) => {
    await expect(openReferencePassage(client as any, { paperId })).rejects.toThrow(why)
    expect(opened).toEqual([])
  })
})
