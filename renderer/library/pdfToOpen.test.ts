import { expect, it } from "vitest"
import { pdfToOpen } from "./pdfToOpen"

const locked = { file_id: "f2", path: "/store/p/locked.pdf", page_count: null }
const readable = { file_id: "f1", path: "/store/p/paper.pdf", page_count: 12 }

it.each([
  ["the newest PDF", [readable, locked], false, "/store/p/paper.pdf"],
  ["the newest PDF while it is being indexed", [locked, readable], false, "/store/p/locked.pdf"],
  ["an earlier, readable PDF when indexing the newest failed", [locked, readable], true, "/store/p/paper.pdf"],
  ["the newest PDF when none was read", [locked, { ...readable, page_count: null }], true, "/store/p/locked.pdf"],
  ["nothing without a path", [{ file_id: "f3", path: "" }], false, null],
  ["nothing for a reply without files", undefined, false, null],
])("opens %s", (_, files, failed, expected) => expect(pdfToOpen(files, failed)).toBe(expected))
